// A screen session's inputs from the server through its parsers: a stream
// parameter message, a statistics request, and a "VConf" text, with the
// answers the session builds from what was read.
//
// Input: one byte choosing the parser (0: stream parameter, 1: statistics
// request, 2: "VConf" text), then the message's JSON or the text. The log runs
// at trace level into a null channel, so every log text is built.
#include "client/NativeClient/session/NativeClientSessionMessages.h"
#include "client/NativeClient/video/NativeClientVideoEncodingSpec.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvMessage.h"
#include "FuzzLogger.h"

#include <Poco/Exception.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A specification the parser took is written in the form it reads, and must
// read back as itself.
void checkRoundTrip(const orv::EncodingSpec& spec) {
    orv::EncodingSpec again;
    if (!orv::parseEncodingSpec(again, orv::encodingSpecToString(spec)) || again != spec) std::abort();
}

void streamParameter(const std::string& text) {
    const orv::OrvMessage message(text);
    if (!message.valid) return;
    orv::StreamParameters parameters;
    if (!orv::parseStreamParameter(message, parameters, "Screen 0")) return;
    checkRoundTrip(parameters.encoding);
    orv::encodingSpecToText(parameters.encoding, true);
    orv::buildParamChange(parameters.screenId, parameters.frameRate, 1000, parameters.quality,
                          orv::encodingSpecToString(parameters.encoding))
        .toString();
}

void statisticsRequest(const std::string& text) {
    const orv::OrvMessage message(text);
    if (!message.valid) return;
    orv::StatisticsRequest request;
    if (!orv::parseStatRequest(message, request, "Screen 0")) return;
    orv::StreamParameters parameters;
    parameters.screenId = request.screenId;
    const orv::SessionStatisticsSnapshot snapshot;
    orv::buildStatistics(parameters, request.serverFrameNo, snapshot, 0).toString();
    orv::statisticsReportLine(request.screenId, request.serverFrameNo, snapshot);
}

void encodingText(const std::string& text) {
    try {
        orv::EncodingSpec spec;
        if (orv::parseEncodingSpec(spec, text)) {
            checkRoundTrip(spec);
            orv::encodingSpecToText(spec, true);
        }
    } catch (const Poco::SyntaxException&) {
    }
    try {
        std::vector<orv::EncodingSpec> list;
        if (orv::parseEncodingSpecList(text, list)) orv::encodingSpecListToText(list);
    } catch (const Poco::SyntaxException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::installLogger();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0:
            streamParameter(text);
            break;
        case 1:
            statisticsRequest(text);
            break;
        default:
            encodingText(text);
            break;
    }
    return 0;
}
