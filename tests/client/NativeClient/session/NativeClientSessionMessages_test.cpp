// Reading the stream parameters and statistics requests of a screen session,
// and building its answers.

#include "client/NativeClient/session/NativeClientSessionMessages.h"

#include <gtest/gtest.h>

#include "common/net/OrvFieldNames.h"
#include "common/system/OrvStringUtils.h"
#include "support/CapturingLogger.h"

namespace orv {
namespace {

constexpr int kVsParam = static_cast<int>(SessionMessageType::SVR_VS_PARAM);
constexpr int kStatRequest = static_cast<int>(SessionMessageType::SVR_STAT_REQUEST);

OrvMessage vsParam(const std::string& fieldsJson) {
    return OrvMessage("{\"type\":" + std::to_string(kVsParam) + (fieldsJson.empty() ? "" : "," + fieldsJson) + "}");
}

StreamParameters prepared() {
    StreamParameters p;
    p.encoding = EncodingSpec{2, 0, 8};
    return p;
}

TEST(StreamParameterTest, OnlyTheScreenGivesEveryDefaultWithOneLinePerMissingField) {
    test::CapturingLogger log("debug");
    StreamParameters p = prepared();
    ASSERT_TRUE(parseStreamParameter(vsParam("\"session\":2"), p, "S"));
    EXPECT_EQ(2, p.screenId);
    EXPECT_EQ(24, p.frameRate);
    EXPECT_EQ(21, p.quality);
    EXPECT_EQ(0, p.configNo);
    EXPECT_EQ(400, p.width);
    EXPECT_EQ(400, p.height);
    EXPECT_EQ(400, p.originalWidth);
    EXPECT_EQ(400, p.originalHeight);
    EXPECT_EQ((EncodingSpec{2, 0, 8}), p.encoding);
    EXPECT_EQ(8u, log.matching(" missing in session parameter").size());
    EXPECT_TRUE(log.has("DD", "S: ORV_VCONF missing in session parameter"));
}

TEST(StreamParameterTest, FullMessageFillsEveryMember) {
    StreamParameters p = prepared();
    ASSERT_TRUE(parseStreamParameter(
        vsParam("\"session\":1,\"SrvVSCnfNo\":7,\"SrvVSFr\":60,\"SrvVSQual\":3,\"SrvVSWth\":1366,"
                "\"SrvVSHgt\":768,\"SrvVSOWth\":2732,\"SrvVSOHgt\":1536,\"VConf\":\"6,6,8\""),
        p, "S"));
    EXPECT_EQ(7, p.configNo);
    EXPECT_EQ(60, p.frameRate);
    EXPECT_EQ(3, p.quality);
    EXPECT_EQ(1366, p.width);
    EXPECT_EQ(768, p.height);
    EXPECT_EQ(2732, p.originalWidth);
    EXPECT_EQ(1536, p.originalHeight);
    EXPECT_EQ((EncodingSpec{6, 6, 8}), p.encoding);
}

TEST(StreamParameterTest, UnreadableFieldsFailAndKeepWhatWasReadBefore) {
    test::CapturingLogger log("error");
    StreamParameters p = prepared();
    p.screenId = 9;
    EXPECT_FALSE(parseStreamParameter(vsParam("\"SrvVSFr\":30"), p, "S"));
    EXPECT_TRUE(log.has("EE", "Retrieved invalid value for session (ORV_MSG_SCREEN_ID)"));
    EXPECT_EQ(9, p.screenId);
    EXPECT_EQ(0, p.frameRate);

    EXPECT_FALSE(parseStreamParameter(
        vsParam("\"session\":0,\"SrvVSCnfNo\":4,\"SrvVSFr\":30,\"SrvVSQual\":5,\"SrvVSWth\":\"abc\""), p, "S"));
    EXPECT_TRUE(log.has("EE", "Retrieved invalid value for SrvVSWth (ORV_SVR_VS_PARAM_WIDTH)"));
    EXPECT_EQ(4, p.configNo);
    EXPECT_EQ(30, p.frameRate);
    EXPECT_EQ(5, p.quality);

    EXPECT_FALSE(parseStreamParameter(vsParam("\"session\":0,\"SrvVSFr\":\"x\""), p, "S"));
    EXPECT_TRUE(log.has("EE", "Retrieved invalid value for SrvVSFr (ORV_SVR_VS_PARAM_FRAMERATE)"));
}

TEST(StreamParameterTest, SizesOutsideTheFrameLimitsAreRefused) {
    struct Case {
        const char* fields;
        bool accepted;
    } cases[] = {
        {"\"SrvVSWth\":16384,\"SrvVSHgt\":1", true},
        {"\"SrvVSWth\":0", false},
        {"\"SrvVSHgt\":-1", false},
        {"\"SrvVSWth\":16385", false},
        {"\"SrvVSHgt\":2147483647", false},
        {"\"SrvVSOWth\":0", false},
        {"\"SrvVSOHgt\":100000", false},
    };
    for (const Case& c : cases) {
        test::CapturingLogger log("error");
        StreamParameters p = prepared();
        EXPECT_EQ(c.accepted, parseStreamParameter(vsParam(std::string("\"session\":0,") + c.fields), p, "S"))
            << c.fields;
        EXPECT_EQ(!c.accepted, log.contains("S: Stream size out of limits")) << c.fields;
    }
}

TEST(StreamParameterTest, FrameRateIsClampedToOneTo240) {
    const std::pair<const char*, int32_t> cases[] = {{"0", 1}, {"-30", 1}, {"1", 1}, {"240", 240}, {"241", 240},
                                                     {"2147483647", 240}};
    for (const auto& c : cases) {
        StreamParameters p = prepared();
        ASSERT_TRUE(parseStreamParameter(vsParam(std::string("\"session\":0,\"SrvVSFr\":") + c.first), p, "S"));
        EXPECT_EQ(c.second, p.frameRate) << c.first;
    }
}

TEST(StreamParameterTest, MalformedEncodingTextsNeverEscapeTheParse) {
    struct Case {
        const char* vconf;
        bool accepted;
        EncodingSpec encoding;
        const char* line;
    } cases[] = {
        {"5", true, {2, 0, 8}, "Invalid encoding format specified"},
        {"0,7,8", true, {2, 0, 8}, "Invalid color format specified"},
        {"", false, {2, 0, 8}, "Retrieved invalid value for VConf (ORV_VCONF)"},
        {"0,0,", false, {2, 0, 8}, "Retrieved invalid value for VConf (ORV_VCONF)"},
        {"a,b", false, {2, 0, 8}, "Retrieved invalid value for VConf (ORV_VCONF)"},
        {"6,6,8", true, {6, 6, 8}, nullptr},
    };
    for (const Case& c : cases) {
        test::CapturingLogger log("error");
        StreamParameters p = prepared();
        bool result = false;
        EXPECT_NO_THROW(result = parseStreamParameter(
                            vsParam(std::string("\"session\":0,\"VConf\":\"") + c.vconf + "\""), p, "S"))
            << c.vconf;
        EXPECT_EQ(c.accepted, result) << c.vconf;
        EXPECT_EQ(c.encoding, p.encoding) << c.vconf;
        if (c.line != nullptr) {
            EXPECT_TRUE(log.has(c.line)) << c.vconf << "\n" << log.text();
        }
    }
}

OrvMessage statRequest(const std::string& fieldsJson) {
    return OrvMessage("{\"type\":" + std::to_string(kStatRequest) + (fieldsJson.empty() ? "" : "," + fieldsJson) +
                      "}");
}

TEST(StatRequestTest, MissingScreenFailsWithNoFrameNumber) {
    test::CapturingLogger log("error");
    StatisticsRequest r;
    r.serverFrameNo = 77;
    EXPECT_FALSE(parseStatRequest(statRequest("\"StatSvrFrNo\":5"), r, "S"));
    EXPECT_EQ(-1, r.serverFrameNo);
    EXPECT_TRUE(log.has("CC", "S: ORV_MSG_SCREEN_ID missing in stat request"));
}

TEST(StatRequestTest, FieldsAndDefaults) {
    StatisticsRequest r;
    ASSERT_TRUE(parseStatRequest(statRequest("\"session\":3"), r, "S"));
    EXPECT_EQ(3, r.screenId);
    EXPECT_EQ(-1, r.serverFrameNo);
    EXPECT_EQ(1, r.clientCount);
    EXPECT_EQ(24, r.cFramesPerInterval);
    EXPECT_EQ(24, r.sFramesPerInterval);
    EXPECT_EQ(24, r.framesPerInterval);
    EXPECT_EQ(0, r.bytesPerInterval);
    ASSERT_TRUE(parseStatRequest(statRequest("\"session\":3,\"StatSvrFrNo\":1200,\"StatClCnt\":2,\"StatCFrmPI\":10,"
                                             "\"StatSFrmPI\":11,\"StatFrmPI\":12,\"StatBPI\":99"),
                                 r, "S"));
    EXPECT_EQ(1200, r.serverFrameNo);
    EXPECT_EQ(2, r.clientCount);
    EXPECT_EQ(10, r.cFramesPerInterval);
    EXPECT_EQ(11, r.sFramesPerInterval);
    EXPECT_EQ(12, r.framesPerInterval);
    EXPECT_EQ(99, r.bytesPerInterval);
    EXPECT_FALSE(parseStatRequest(statRequest("\"session\":3,\"StatBPI\":\"many\""), r, "S"));
}

TEST(StatRequestTest, OnlyAckIsTrueForOneAndKeptWhenAbsent) {
    StatisticsRequest r;
    const std::pair<const char*, bool> sequence[] = {
        {"", false}, {",\"StatOnlyAck\":1", true}, {"", true}, {",\"StatOnlyAck\":2", false}, {",\"StatOnlyAck\":0", false},
    };
    for (const auto& step : sequence) {
        ASSERT_TRUE(parseStatRequest(statRequest(std::string("\"session\":0") + step.first), r, "S"));
        EXPECT_EQ(step.second, r.onlyAck) << step.first;
    }
}

TEST(StatisticsMessageTest, BeforeTheFirstUnit) {
    SessionStatistics statistics(0);
    StreamParameters p;
    p.configNo = 4;
    p.screenId = 1;
    const OrvMessage m = buildStatistics(p, -1, statistics.snapshot(), 0);
    EXPECT_EQ("{\"CSBlg\":0,\"CSDas\":\"0.00\",\"CSDms\":\"0.00\",\"CSDss\":\"-1.00\",\"CSFSa\":\"-1.00\","
              "\"CSFSm\":\"0\",\"CSFSs\":\"-1.00\",\"CSFno\":0,\"CSFpInt\":\"0\",\"CSSvrFno\":-1,\"SrvVSCnfNo\":4,"
              "\"session\":1,\"type\":16}",
              m.toString());
}

TEST(StatisticsMessageTest, TakesTheGreaterOfDecodeAndConversionValues) {
    SessionStatistics statistics(0);
    statistics.setFrameRate(1);  // windows 2 and 4
    for (int32_t ms : {10, 20, 30, 40, 50}) {
        statistics.takeFrameNumber();
        statistics.addDecodedFrame(ms, ms * 10);
    }
    statistics.addConversionTime(70);
    const SessionStatisticsSnapshot s = statistics.snapshot();
    const OrvMessage m = buildStatistics(StreamParameters{}, 5, s, 3);
    EXPECT_EQ(3, m.getInt(ORV_CS_BACKLOG));
    EXPECT_EQ(5, m.getInt(ORV_CS_FRAME_NO));
    EXPECT_EQ("70.00", m.getString(ORV_CS_DECODE_AVG));  // the conversion mean is greater
    EXPECT_EQ("70.00", m.getString(ORV_CS_DECODE_MAX));
    EXPECT_EQ(doubleToString(s.decodeTime.deviationOrInvalid(), 2), m.getString(ORV_CS_DECODE_SUM));
    EXPECT_EQ("500", m.getString(ORV_CS_FRAME_SIZE_MAX));
    EXPECT_EQ(doubleToString(s.frameSize.mean, 2), m.getString(ORV_CS_FRAME_SIZE_AVG));
}

TEST(StatisticsMessageTest, ReportLineAndItsInterval) {
    SessionStatisticsSnapshot s;
    s.framesReceived = 1198;
    s.framesLastWindow = 30;
    s.decodeTime.reset(2, 4);
    s.decodeTime.samples = 2;
    s.decodeTime.index = 3;
    s.decodeTime.mean = 4.2;
    s.decodeTime.variance = 1.21;
    s.conversionTime.reset(0, 0);
    EXPECT_EQ("Screen #0: 30 fpi, 4.20ms avg dec, 1.10 std dev, frame 1200, backlog 2",
              statisticsReportLine(0, 1200, s));
    s.decodeTime.index = 0;
    EXPECT_EQ("Screen #2: 30 fpi, frame 1198", statisticsReportLine(2, 1198, s));

    for (int interval : {0, -3}) {
        for (int n = 1; n <= 20; ++n) EXPECT_FALSE(statisticsReportDue(n, interval));
    }
    std::vector<int> due;
    for (int n = 1; n <= 20; ++n)
        if (statisticsReportDue(n, 6)) due.push_back(n);
    EXPECT_EQ((std::vector<int>{6, 12, 18}), due);
}

TEST(SessionMessageTest, AnswersCarryTypeAndScreen) {
    EXPECT_EQ("{\"session\":3,\"type\":14}", buildStartSignal(3).toString());
    EXPECT_EQ("{\"session\":3,\"type\":22}", buildStatisticsAck(3).toString());
    EXPECT_EQ("{\"session\":3,\"type\":12}", buildClientSetup(3).toString());
    EXPECT_EQ("{\"session\":1,\"type\":88}", buildParamChange(1, 0, 0, -1, "").toString());
    EXPECT_EQ("{\"ChBr\":5000,\"ChFr\":30,\"ChQt\":0,\"VConf\":\"6,6,8\",\"session\":1,\"type\":88}",
              buildParamChange(1, 30, 5000, 0, "6,6,8").toString());
}

}  // namespace
}  // namespace orv
