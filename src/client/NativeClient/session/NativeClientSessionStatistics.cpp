#include "client/NativeClient/session/NativeClientSessionStatistics.h"

#include <algorithm>
#include <cmath>

#include "common/system/OrvTime.h"

namespace orv {

void RunningStatistic::reset(int32_t meanWindow, int32_t varWindow) {
    max = 0;
    min = MIN_AFTER_RESET;
    count = 0;
    samples = 0;
    index = 0;
    window = meanWindow;
    varianceWindow = varWindow;
    mean = 0;
    variance = 0;
}

void RunningStatistic::add(double x) {
    ++count;
    if (x > max) max = x;
    if (x < min) min = x;

    const int32_t n = std::min(samples, window);
    mean = (mean * static_cast<double>(n) + x) / (static_cast<double>(n) + 1.0);
    samples = n + 1;

    if (index <= window) {
        ++index;
        return;
    }
    int32_t k;
    if (index < varianceWindow) {
        k = index;
        ++index;
    } else {
        k = index - 1;
    }
    const double m = static_cast<double>(std::max(0, k - window));
    const double d = mean - x;
    variance = (m * variance + d * d) / (m + 1.0);
}

double RunningStatistic::deviationOrInvalid() const { return varianceValid() ? std::sqrt(variance) : -1.0; }

SessionStatistics::SessionStatistics(int64_t startMs) : windowStartMs(startMs) {
    conversionTime.reset(0, 0);
    resetLocked();
}

SessionStatistics::SessionStatistics() : SessionStatistics(static_cast<int64_t>(getMonotonicTimeMs())) {}

void SessionStatistics::resetLocked() {
    decodeTime.reset(meanWindow, varianceWindow);
    frameSize.reset(meanWindow, varianceWindow);
    maxDecodeTimeMs = 0;
    maxConversionTimeMs = 0;
    maxFrameSize = 0;
}

void SessionStatistics::reset() {
    std::lock_guard<std::mutex> lock(mutex);
    resetLocked();
}

void SessionStatistics::setFrameRate(int32_t framesPerSecond) {
    const int32_t fps = std::clamp(framesPerSecond, MIN_FRAME_RATE, MAX_FRAME_RATE);
    std::lock_guard<std::mutex> lock(mutex);
    meanWindow = 2 * fps;
    varianceWindow = 4 * fps;
    resetLocked();
}

void SessionStatistics::addDecodedFrame(int64_t decodeMs, int32_t frameBytes) {
    const double t = decodeMs == 0 ? 1.0 : static_cast<double>(decodeMs);
    std::lock_guard<std::mutex> lock(mutex);
    decodeTime.add(t);
    frameSize.add(static_cast<double>(frameBytes));
    if (static_cast<double>(maxDecodeTimeMs) < t) maxDecodeTimeMs = static_cast<int32_t>(t + 0.5);
    if (maxFrameSize < frameBytes) maxFrameSize = frameBytes;
}

void SessionStatistics::addConversionTime(int64_t conversionMs) {
    const double t = conversionMs == 0 ? 1.0 : static_cast<double>(conversionMs);
    const int32_t rounded = static_cast<int32_t>(t + 0.5);
    std::lock_guard<std::mutex> lock(mutex);
    if (static_cast<double>(maxConversionTimeMs) < t) maxConversionTimeMs = rounded;
    conversionTime.add(static_cast<double>(rounded));
}

void SessionStatistics::countFrame(int64_t nowMs) {
    std::lock_guard<std::mutex> lock(mutex);
    if (nowMs <= windowStartMs + 1000) {
        ++framesInWindow;
        return;
    }
    framesLastWindow = framesInWindow;
    // The last step of the grid before nowMs: (start, start + 1000] holds nowMs.
    windowStartMs += ((nowMs - windowStartMs - 1) / 1000) * 1000;
    framesInWindow = 1;
}

int32_t SessionStatistics::getResumeFrame() const {
    std::lock_guard<std::mutex> lock(mutex);
    return resumeFrame;
}

bool SessionStatistics::consumeResumeMark(int32_t frameNumber) {
    std::lock_guard<std::mutex> lock(mutex);
    if (resumeFrame == 0 || resumeFrame != frameNumber) return false;
    resumeFrame = 0;
    return true;
}

void SessionStatistics::takeDecodeTimeReport(double& maxMs, double& minMs, double& meanMs) {
    std::lock_guard<std::mutex> lock(mutex);
    maxMs = decodeTime.max;
    decodeTime.max = 0;
    minMs = decodeTime.min;
    decodeTime.min = RunningStatistic::MIN_AFTER_RESET;
    meanMs = decodeTime.samples >= decodeTime.window ? decodeTime.mean : -1.0;
}

SessionStatisticsSnapshot SessionStatistics::snapshot() const {
    SessionStatisticsSnapshot copy;
    copy.framesReceived = getFramesReceived();
    std::lock_guard<std::mutex> lock(mutex);
    copy.framesLastWindow = framesLastWindow;
    copy.decodeTime = decodeTime;
    copy.conversionTime = conversionTime;
    copy.frameSize = frameSize;
    copy.maxDecodeTimeMs = maxDecodeTimeMs;
    copy.maxConversionTimeMs = maxConversionTimeMs;
    copy.maxFrameSize = maxFrameSize;
    return copy;
}

}  // namespace orv
