#pragma once

// The protocol messages of one screen session: the stream parameters and the
// statistics request the server sends, and the start signal, statistics,
// statistics acknowledgement, set-up and parameter-change messages the client
// answers with. The session (NativeClientSession.h) calls these readers and
// builders on its own thread and hands the built messages to its server
// connection.
//
// Reading: an absent optional field keeps its default with a debug line that
// names the field's constant; a value that cannot be read as an integer gives
// "Retrieved invalid value for <key> (<constant>)" and fails the read.
//
// Threading: pure functions of their arguments; any thread.

#include <cstdint>
#include <string>

#include "client/NativeClient/session/NativeClientSessionStatistics.h"
#include "client/NativeClient/video/NativeClientVideoEncodingSpec.h"
#include "common/net/OrvMessage.h"

namespace orv {

// The message types a session reads or writes.
enum class SessionMessageType : int {
    CLNT_VIDEO_SETUP = 12,
    CLNT_START_VS = 14,
    CLNT_STATS = 16,
    CLNT_ACK_STAT = 22,
    CLNT_PARAM_CHANGE = 88,
    SVR_VS_PARAM = 102,
    SVR_STAT_REQUEST = 122,
};

// A screen's stream parameters as the server sends them ("SVR_VS_PARAM").
struct StreamParameters {
    int32_t screenId = 0;
    int32_t frameRate = 0;
    int32_t quality = 0;
    int32_t configNo = -1;  // -1: no parameters taken yet
    int32_t originalHeight = 0;
    int32_t originalWidth = 0;
    int32_t width = 0;
    int32_t height = 0;
    EncodingSpec encoding;
};

// The latest statistics request ("SVR_STAT_REQUEST").
struct StatisticsRequest {
    int32_t serverFrameNo = 0;
    int32_t screenId = 0;
    int32_t clientCount = 0;
    int32_t sFramesPerInterval = 0;
    int32_t cFramesPerInterval = 0;
    int32_t framesPerInterval = 0;
    int32_t bytesPerInterval = 0;
    bool onlyAck = false;
};

// Fills `target` from the message in field order: "session" (required), then
// "SrvVSCnfNo", "SrvVSFr", "SrvVSQual", "SrvVSWth", "SrvVSHgt", "SrvVSOWth",
// "SrvVSOHgt" (defaults 0, 24, 21 and 400 for the sizes) and "VConf" into
// `encoding` (left as the caller prepared it when absent or not a known
// specification). False on an unreadable integer, on a size outside
// 1..MAX_FRAME_DIMENSION and on a "VConf" part that is no number (each with an
// error line); members set before the failure keep their new values. The frame
// rate is clamped to 1..240. `logName` leads the debug lines.
bool parseStreamParameter(const OrvMessage& message, StreamParameters& target, const std::string& logName);

// Fills `request`: serverFrameNo -1, then "session" (required; critical line
// when absent), "StatSvrFrNo", "StatOnlyAck" (onlyAck := value is 1; kept when
// absent), "StatClCnt" (1), "StatCFrmPI", "StatSFrmPI", "StatFrmPI" (24) and
// "StatBPI" (0). False on a missing "session" or an unreadable integer.
bool parseStatRequest(const OrvMessage& message, StatisticsRequest& request, const std::string& logName);

// "CLNT_START_VS", "CLNT_ACK_STAT" and "CLNT_VIDEO_SETUP": the type and "session".
OrvMessage buildStartSignal(int32_t screenId);
OrvMessage buildStatisticsAck(int32_t screenId);
OrvMessage buildClientSetup(int32_t screenId);

// "CLNT_STATS" with its twelve fields from the parameters, the answered
// request's frame number, a statistics snapshot and the decoder's backlog.
OrvMessage buildStatistics(const StreamParameters& parameters, int32_t serverFrameNo,
                           const SessionStatisticsSnapshot& statistics, int32_t backlog);

// "CLNT_PARAM_CHANGE": "session", then "ChFr" (> 0), "ChBr" (> 0), "ChQt"
// (>= 0) and "VConf" (not empty), each only when given.
OrvMessage buildParamChange(int32_t screenId, int32_t frameRate, int32_t bitRate, int32_t quality,
                            const std::string& encodingSpec);

// The statistics report line: "Screen #<id>: <fpi> fpi, [<times>, ]frame <n>[, backlog <b>]".
std::string statisticsReportLine(int32_t screenId, int32_t serverFrameNo, const SessionStatisticsSnapshot& statistics);

// True when the count of statistics messages built at trace level is due for
// a report line; an interval of 0 or below means never.
bool statisticsReportDue(int32_t messageCount, int32_t interval);

}  // namespace orv
