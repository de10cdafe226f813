#include "client/gl/ClientGLQuickTest.h"

#include "client/gl/ClientGLWidget.h"
#include "common/core/OrvLogger.h"
#include "common/system/OrvTime.h"

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

CopyTimings copyTimings;

namespace {

struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

Buffer allocate(std::size_t bytes) { return Buffer(static_cast<uint8_t*>(std::malloc(bytes))); }

void fillFromClock(uint8_t* buffer, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i)
        buffer[i] = static_cast<uint8_t>(orv::getMonotonicTimeMs() & 0xFF);
}

std::string sixDecimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

}  // namespace

void CopyTimings::add(double milliseconds) {
    ++repetitions;
    if (milliseconds > longest) longest = milliseconds;
    if (milliseconds < shortest) shortest = milliseconds;
    if (samples <= window) {
        average = (milliseconds + average * samples) / (samples + 1);
        ++samples;
    } else {
        average = (milliseconds + average * window) / (window + 1);
        samples = window + 1;
    }
}

bool runCopyPass(const std::string& label, std::size_t lumaBytes, std::size_t chromaBytes,
                 std::size_t destinationBytes) {
    copyTimings = CopyTimings();
    const std::size_t total = lumaBytes + 2 * chromaBytes;
    if (destinationBytes < total) {
        orv::logError("Memory copy " + label + ": destination too small");
        return false;
    }
    Buffer luma = allocate(lumaBytes);
    Buffer chromaU = allocate(chromaBytes);
    Buffer chromaV = allocate(chromaBytes);
    Buffer destination = allocate(destinationBytes);
    if (!luma || !chromaU || !chromaV || !destination) {
        orv::logError("Memory copy " + label + ": cannot allocate the buffers");
        return false;
    }
    fillFromClock(luma.get(), lumaBytes);
    fillFromClock(chromaU.get(), chromaBytes);
    fillFromClock(chromaV.get(), chromaBytes);
    for (int repetition = 0; repetition < 10; ++repetition) {
        const uint64_t t0 = orv::getMonotonicTimeMs();
        orv::safeMemcpy(destination.get(), lumaBytes, luma.get(), lumaBytes);
        orv::safeMemcpy(destination.get() + lumaBytes, chromaBytes, chromaU.get(), chromaBytes);
        orv::safeMemcpy(destination.get() + lumaBytes + chromaBytes, chromaBytes, chromaV.get(),
                        chromaBytes);
        const uint64_t t1 = orv::getMonotonicTimeMs();
        copyTimings.add(static_cast<double>(t1 - t0));
    }
    orv::logNotice("Memory copy " + label + ": avg " + sixDecimals(copyTimings.average) +
                   " ms, min/max " + sixDecimals(copyTimings.shortest) + " / " +
                   sixDecimals(copyTimings.longest));
    return true;
}

void testCopyPerformance() {
    runCopyPass("4k", 8294400, 2073600, 33177600);
    runCopyPass("8k", 33177600, 8294400, 132710400);
}

bool ClientGLWidget::runQuickTests(const std::string& formatText) {
    int code = 0;
    try {
        code = Poco::NumberParser::parse(formatText, ',');
    } catch (const Poco::Exception&) {
        // Not a colour-format code: nothing can draw it.
        orv::logError("Format '" + formatText + "' is not a colour-format code");
        ORV_LOG_DEBUG("Format '" + formatText + "' not supported");
        return false;
    }
    ORV_LOG_DEBUG("Testing copy performance");
    testCopyPerformance();
    ORV_LOG_DEBUG("Testing copy performance done");
    if (supportsFormat(code)) {
        ORV_LOG_DEBUG("Format '" + formatText + "' supported");
        return true;
    }
    ORV_LOG_DEBUG("Format '" + formatText + "' not supported");
    return false;
}
