#include "client/NativeClient/session/NativeClientSessionMessages.h"

#include <algorithm>

#include <Poco/Exception.h>

#include "client/NativeClient/video/NativeClientVideoFrame.h"
#include "common/core/OrvLogger.h"
#include "common/net/OrvFieldNames.h"
#include "common/system/OrvStringUtils.h"

namespace orv {

namespace {

constexpr int32_t DEFAULT_FRAME_RATE = 24;
constexpr int32_t DEFAULT_QUALITY = 21;
constexpr int32_t DEFAULT_SIZE = 400;
constexpr int32_t DEFAULT_FRAMES_PER_INTERVAL = 24;

void logInvalidValue(const std::string& key, const char* constant) {
    logError("Retrieved invalid value for " + key + " (" + constant + ")");
}

// Reads one integer; false (with the invalid-value line) when it cannot be read.
bool readInt(const OrvMessage& message, const std::string& key, const char* constant, int32_t& into) {
    try {
        into = message.getInt(key);
        return true;
    } catch (const Poco::Exception&) {
        logInvalidValue(key, constant);
        return false;
    }
}

// An optional integer: read when present, else the debug line and the value kept.
bool readOptionalInt(const OrvMessage& message, const std::string& key, const char* constant,
                     const std::string& missingLine, int32_t& into) {
    if (!message.has(key)) {
        ORV_LOG_DEBUG(missingLine);
        return true;
    }
    return readInt(message, key, constant, into);
}

bool sizeInLimits(int32_t value) { return value >= 1 && value <= MAX_FRAME_DIMENSION; }

}  // namespace

bool parseStreamParameter(const OrvMessage& message, StreamParameters& target, const std::string& logName) {
    if (!readInt(message, ORV_MSG_SCREEN_ID, "ORV_MSG_SCREEN_ID", target.screenId)) return false;

    target.frameRate = DEFAULT_FRAME_RATE;
    target.quality = DEFAULT_QUALITY;
    target.configNo = 0;
    target.originalHeight = DEFAULT_SIZE;
    target.originalWidth = DEFAULT_SIZE;
    target.width = DEFAULT_SIZE;
    target.height = DEFAULT_SIZE;

    struct Field {
        const std::string& key;
        const char* constant;
        int32_t& into;
    };
    const Field fields[] = {
        {ORV_SVR_VS_PARAM_CONFIG_NO, "ORV_SVR_VS_PARAM_CONFIG_NO", target.configNo},
        {ORV_SVR_VS_PARAM_FRAMERATE, "ORV_SVR_VS_PARAM_FRAMERATE", target.frameRate},
        {ORV_SVR_VS_PARAM_QUALITY, "ORV_SVR_VS_PARAM_QUALITY", target.quality},
        {ORV_SVR_VS_PARAM_WIDTH, "ORV_SVR_VS_PARAM_WIDTH", target.width},
        {ORV_SVR_VS_PARAM_HEIGHT, "ORV_SVR_VS_PARAM_HEIGHT", target.height},
        {ORV_SVR_VS_PARAM_SERVER_WIDTH, "ORV_SVR_VS_PARAM_SERVER_WIDTH", target.originalWidth},
        {ORV_SVR_VS_PARAM_SERVER_HEIGHT, "ORV_SVR_VS_PARAM_SERVER_HEIGHT", target.originalHeight},
    };
    for (const Field& field : fields) {
        const std::string missing = logName + ": " + field.constant + " missing in session parameter";
        if (!readOptionalInt(message, field.key, field.constant, missing, field.into)) return false;
    }

    // The sizes decide the decoder's and the frames' allocations: refuse what
    // no frame can hold rather than let a decoder be built for it.
    const int32_t sizes[] = {target.width, target.height, target.originalWidth, target.originalHeight};
    for (int32_t size : sizes) {
        if (!sizeInLimits(size)) {
            logError(logName + ": Stream size out of limits " + std::to_string(target.width) + "x" +
                     std::to_string(target.height) + " (server " + std::to_string(target.originalWidth) + "x" +
                     std::to_string(target.originalHeight) + ")");
            return false;
        }
    }
    target.frameRate =
        std::clamp(target.frameRate, SessionStatistics::MIN_FRAME_RATE, SessionStatistics::MAX_FRAME_RATE);

    if (!message.has(ORV_VCONF)) {
        ORV_LOG_DEBUG(logName + ": ORV_VCONF missing in session parameter");
        return true;
    }
    try {
        // A specification the parser rejects leaves the encoding unchanged.
        parseEncodingSpec(target.encoding, message.getString(ORV_VCONF));
    } catch (const Poco::SyntaxException&) {
        logInvalidValue(ORV_VCONF, "ORV_VCONF");
        return false;
    }
    return true;
}

bool parseStatRequest(const OrvMessage& message, StatisticsRequest& request, const std::string& logName) {
    request.serverFrameNo = -1;
    if (!message.has(ORV_MSG_SCREEN_ID)) {
        logCritical(logName + ": ORV_MSG_SCREEN_ID missing in stat request");
        return false;
    }
    if (!readInt(message, ORV_MSG_SCREEN_ID, "ORV_MSG_SCREEN_ID", request.screenId)) return false;

    const auto missing = [&logName](const char* constant) {
        return logName + ": " + constant + " missing in stat request";
    };
    if (!readOptionalInt(message, ORV_SVR_STAT_REQUEST_SVR_FRNO, "ORV_SVR_STAT_REQUEST_SVR_FRNO",
                         missing("ORV_SVR_STAT_REQUEST_FRNO"), request.serverFrameNo))
        return false;

    if (message.has(ORV_SVR_STAT_REQUEST_ONLY_ACK)) {
        int32_t onlyAck = 0;
        if (!readInt(message, ORV_SVR_STAT_REQUEST_ONLY_ACK, "ORV_SVR_STAT_REQUEST_ONLY_ACK", onlyAck)) return false;
        request.onlyAck = onlyAck == 1;
    } else {
        ORV_LOG_DEBUG(missing("ORV_SVR_STAT_REQUEST_ONLY_ACK"));
    }

    struct Field {
        const std::string& key;
        const char* constant;
        int32_t defaultValue;
        int32_t& into;
    };
    const Field fields[] = {
        {ORV_SVR_STAT_REQUEST_CLIENT_COUNT, "ORV_SVR_STAT_REQUEST_CLIENT_COUNT", 1, request.clientCount},
        {ORV_SVR_STAT_REQUEST_CURR_FPI, "ORV_SVR_STAT_REQUEST_CURR_FPI", DEFAULT_FRAMES_PER_INTERVAL,
         request.cFramesPerInterval},
        {ORV_SVR_STAT_REQUEST_SUPP_FPI, "ORV_SVR_STAT_REQUEST_SUPP_FPI", DEFAULT_FRAMES_PER_INTERVAL,
         request.sFramesPerInterval},
        {ORV_SVR_STAT_REQUEST_FPI, "ORV_SVR_STAT_REQUEST_FPI", DEFAULT_FRAMES_PER_INTERVAL, request.framesPerInterval},
        {ORV_SVR_STAT_REQUEST_BPI, "ORV_SVR_STAT_REQUEST_BPI", 0, request.bytesPerInterval},
    };
    for (const Field& field : fields) {
        field.into = field.defaultValue;
        if (!readOptionalInt(message, field.key, field.constant, missing(field.constant), field.into)) return false;
    }
    return true;
}

namespace {

OrvMessage sessionMessage(SessionMessageType type, int32_t screenId) {
    OrvMessage message(static_cast<int>(type));
    message.setInteger(ORV_MSG_SCREEN_ID, screenId);
    return message;
}

std::string twoDecimals(double value) { return doubleToString(value, 2); }

}  // namespace

OrvMessage buildStartSignal(int32_t screenId) { return sessionMessage(SessionMessageType::CLNT_START_VS, screenId); }

OrvMessage buildStatisticsAck(int32_t screenId) { return sessionMessage(SessionMessageType::CLNT_ACK_STAT, screenId); }

OrvMessage buildClientSetup(int32_t screenId) {
    return sessionMessage(SessionMessageType::CLNT_VIDEO_SETUP, screenId);
}

OrvMessage buildStatistics(const StreamParameters& parameters, int32_t serverFrameNo,
                           const SessionStatisticsSnapshot& statistics, int32_t backlog) {
    OrvMessage message(static_cast<int>(SessionMessageType::CLNT_STATS));
    message.setInteger(ORV_SVR_VS_PARAM_CONFIG_NO, parameters.configNo);
    message.setInteger(ORV_MSG_SCREEN_ID, parameters.screenId);
    message.setInteger(ORV_CS_SVR_FRAME_NO, serverFrameNo);
    message.setInteger(ORV_CS_FRAME_NO, statistics.framesReceived);
    message.setInteger(ORV_CS_BACKLOG, backlog);

    const double decodeMean = statistics.decodeTime.meanOrInvalid();
    const double conversionMean = statistics.conversionTime.meanOrInvalid();
    message.setString(ORV_CS_DECODE_AVG, twoDecimals(decodeMean > conversionMean ? decodeMean : conversionMean));
    const double decodeDeviation = statistics.decodeTime.deviationOrInvalid();
    const double conversionDeviation = statistics.conversionTime.deviationOrInvalid();
    message.setString(ORV_CS_DECODE_SUM, twoDecimals(decodeDeviation > conversionDeviation ? decodeDeviation
                                                                                          : conversionDeviation));
    message.setString(ORV_CS_DECODE_MAX,
                      twoDecimals(static_cast<double>(std::max(statistics.maxDecodeTimeMs, statistics.maxConversionTimeMs))));
    message.setString(ORV_CS_FRAMES_PER_INTERVAL, std::to_string(statistics.framesLastWindow));
    message.setString(ORV_CS_FRAME_SIZE_MAX, std::to_string(statistics.maxFrameSize));
    message.setString(ORV_CS_FRAME_SIZE_AVG, twoDecimals(statistics.frameSize.meanOrInvalid()));
    message.setString(ORV_CS_FRAME_SIZE_SUM, twoDecimals(statistics.frameSize.deviationOrInvalid()));
    return message;
}

OrvMessage buildParamChange(int32_t screenId, int32_t frameRate, int32_t bitRate, int32_t quality,
                            const std::string& encodingSpec) {
    OrvMessage message = sessionMessage(SessionMessageType::CLNT_PARAM_CHANGE, screenId);
    if (frameRate > 0) message.setInteger(ORV_CHANGE_FRAMERATE, frameRate);
    if (bitRate > 0) message.setInteger(ORV_CHANGE_BITRATE, bitRate);
    if (quality >= 0) message.setInteger(ORV_CHANGE_QUALITY, quality);
    if (!encodingSpec.empty()) message.setString(ORV_VCONF, encodingSpec);
    return message;
}

std::string statisticsReportLine(int32_t screenId, int32_t serverFrameNo, const SessionStatisticsSnapshot& statistics) {
    std::string line = "Screen #" + std::to_string(screenId) + ": " + std::to_string(statistics.framesLastWindow) +
                       " fpi, ";
    if (statistics.decodeTime.varianceValid() || statistics.conversionTime.varianceValid()) {
        const double decodeMean = statistics.decodeTime.meanOrInvalid();
        const double conversionMean = statistics.conversionTime.meanOrInvalid();
        if (conversionMean < decodeMean) {
            line += twoDecimals(decodeMean) + "ms avg dec, " + twoDecimals(statistics.decodeTime.deviationOrInvalid()) +
                    " std dev, ";
        } else {
            line += twoDecimals(conversionMean) + "ms avg rec, " +
                    twoDecimals(statistics.conversionTime.deviationOrInvalid()) + " std dev, ";
        }
    }
    line += "frame " + std::to_string(serverFrameNo);
    if (serverFrameNo != statistics.framesReceived) {
        line += ", backlog " + std::to_string(static_cast<int64_t>(serverFrameNo) - statistics.framesReceived);
    }
    return line;
}

bool statisticsReportDue(int32_t messageCount, int32_t interval) {
    return interval > 0 && messageCount % interval == 0;
}

}  // namespace orv
