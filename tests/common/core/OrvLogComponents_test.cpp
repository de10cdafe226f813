#include "common/core/OrvLogComponents.h"

#include <gtest/gtest.h>

#include "common/core/OrvArgumentQuoting.h"
#include "support/TempDir.h"

namespace orv {
namespace {

// Sets the selection masks for one test and clears them afterwards.
class MaskFixture : public ::testing::Test {
protected:
    void TearDown() override {
        debugComponentMask = 0;
        traceComponentMask = 0;
        verboseComponentMask = 0;
    }
};

TEST(ParseLogTopics, Cases) {
    struct Case {
        const char* text;
        uint64_t mask;
    };
    const Case cases[] = {
        {"ALL", ~0ULL},
        {"all", 0},
        {" NET , SSL ", LOG_NET | LOG_SSL},
        {"ALL,NET", LOG_NET},
        {"", 0},
        {",,", 0},
        {"net", 0},
        {"BROKER,JS,UNKNOWN", LOG_BROKER | LOG_JS},
        {"KISOK", 0x80},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseLogTopics(c.text), c.mask) << '"' << c.text << '"';
    }
    EXPECT_EQ(LOG_AUTH, 1ULL << 32);
    EXPECT_EQ(LOG_JS, 1ULL << 43);
}

TEST_F(MaskFixture, TopicNamesFollowTableOrderNotBitOrder) {
    traceComponentMask = LOG_SMGNT | LOG_NET;
    EXPECT_EQ(logTopicNames(LOG_NET | LOG_SMGNT, true), "SMGNT,NET");
    EXPECT_EQ(logTopicNames(LOG_NET | LOG_SMGNT, false), "");
    EXPECT_EQ(logTopicNames(1ULL << 40, true), "");

    debugComponentMask = LOG_CONF;
    EXPECT_EQ(logTopicNames(LOG_CONF | LOG_NET, true), "NET");
    EXPECT_EQ(logTopicNames(LOG_CONF | LOG_NET, false), "CONF");
}

TEST_F(MaskFixture, TopicTestsCombineTheMasks) {
    verboseComponentMask = LOG_VH;
    debugComponentMask = LOG_KB;
    traceComponentMask = LOG_JS;
    EXPECT_TRUE(isTopicVerbose(LOG_VH | LOG_QOS));
    EXPECT_TRUE(isTopicVerbose(LOG_JS));
    EXPECT_FALSE(isTopicDebugged(LOG_VH));
    EXPECT_TRUE(isTopicDebugged(LOG_JS));
    EXPECT_FALSE(isTopicTraced(LOG_KB));
    EXPECT_EQ(logComponentNames().size(), 18u);
    EXPECT_EQ(logComponentNames().front(), "");
}

TEST_F(MaskFixture, ComponentRuleBeforeTheLoggerExists) {
    ASSERT_EQ(processLogger(), nullptr);
    testing::internal::CaptureStdout();
    ORV_LOG_DEBUG_C(LOG_CONF, "plain debug");
    debugComponentMask = LOG_CONF;
    ORV_LOG_DEBUG_C(LOG_CONF, "selected debug");
    ORV_LOG_TRACE_C(LOG_CONF, "trace, CONF only debugged");
    ORV_LOG_CRITICAL_C(LOG_CONF | LOG_NET, "critical");
    traceComponentMask = LOG_NET;
    ORV_LOG_TRACE_C(LOG_CONF | LOG_NET, "traced");
    ORV_LOG_DEBUG_C(1ULL << 40, "unnamed bit");
    debugComponentMask = 1ULL << 40;
    ORV_LOG_DEBUG_C(1ULL << 40, "unnamed bit selected");
    // Lines kept back until a logger exists: only their selected form prints.
    ORV_LOG_DEBUG_C_LOGGED(LOG_KB, "held back");
    ORV_LOG_TRACE_C_LOGGED(LOG_KB, "held back");
    ORV_LOG_DEBUG_C_LOGGED(LOG_NET, "logged debug");
    ORV_LOG_TRACE_C_LOGGED(LOG_NET, "logged trace");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "DD: plain debug\n"
              "II: CONF:selected debug\n"
              "TT: trace, CONF only debugged\n"
              "CC: CONF:critical\n"
              "II: NET:traced\n"
              "DD: unnamed bit\n"
              "II: :unnamed bit selected\n"
              "II: NET:logged debug\n"
              "II: NET:logged trace\n");
}

TEST_F(MaskFixture, SelectionsParsedFromAllAndFromAListLeadTheirLines) {
    ASSERT_EQ(processLogger(), nullptr);
    testing::internal::CaptureStdout();
    debugComponentMask = parseLogTopics("ALL");
    ORV_LOG_DEBUG_C(LOG_QTGUI | (1ULL << 40) | LOG_SMGNT, "all, named in table order");
    ORV_LOG_DEBUG_C(1ULL << 63, "all selects unnamed bits too");
    debugComponentMask = parseLogTopics(" COPY ,PASTE");
    traceComponentMask = parseLogTopics("VH");
    ORV_LOG_DEBUG_C(LOG_COPY | LOG_BROKER, "only the selected one is named");
    ORV_LOG_DEBUG_C(LOG_BROKER, "not selected");
    ORV_LOG_TRACE_C(LOG_PASTE, "debugged, not traced");
    ORV_LOG_TRACE_C(LOG_PASTE | LOG_VH, "traced");
    ORV_LOG_ERROR_C(LOG_PASTE | LOG_VH, "error keeps its level");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "II: SMGNT,QTGUI:all, named in table order\n"
              "II: :all selects unnamed bits too\n"
              "II: COPY:only the selected one is named\n"
              "DD: not selected\n"
              "TT: debugged, not traced\n"
              "II: VH:traced\n"
              "EE: VH:error keeps its level\n");
}

TEST_F(MaskFixture, SelectedDebugLineObeysTheInformationLevel) {
    OrvLogger* logger = OrvLogger::create("components-test");
    test::TempDir dir;
    logger->setFileChannel(dir.file("c.log"), "16384", "1", "%q%q|%t");
    setProcessLogger(logger);
    int built = 0;
    auto text = [&built] { return std::to_string(++built); };

    logger->setLevel("information");
    ORV_LOG_DEBUG_C(LOG_DECODER, text());  // not selected: suppressed, nothing built
    EXPECT_EQ(built, 0);
    debugComponentMask = LOG_DECODER;
    ORV_LOG_DEBUG_C(LOG_DECODER, text());
    logger->setLevel("warning");
    ORV_LOG_DEBUG_C(LOG_DECODER, text());  // selected, but information lines are off
    ORV_LOG_INFO_C(LOG_DECODER, text());
    ORV_LOG_INFO_C(LOG_NET, text());
    ORV_LOG_WARNING_C(LOG_DECODER, "w");
    EXPECT_EQ(built, 1);

    setProcessLogger(nullptr);
    logger->close();
    delete logger;
    EXPECT_EQ(test::readWholeFile(dir.file("c.log")), "II|DECODER:1\nWW|DECODER:w\n");
}

TEST(ArgumentQuoting, OneArgument) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"two words", "\"two words\""},
        {"\"already \"quoted\"", "\"already \"quoted\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"dir with space\\", "\"dir with space\\\\\""},
        {"a\\\\\"b c", "\"a\\\\\\\\\\\"b c\""},
        {"tab\there", "\"tab\there\""},
        {"back\\slash", "back\\slash"},
        {"\"", "\"\\\"\""},
    };
    for (const Case& c : cases) EXPECT_EQ(quoteOneArgument(c.in), c.out) << c.in;
}

TEST(ArgumentQuoting, JoinedList) {
    EXPECT_EQ(quoteArgument({}), "");
    EXPECT_EQ(quoteArgument({"", "b"}), "b");
    EXPECT_EQ(quoteArgument({"a", "", "c d"}), "a  \"c d\"");
    EXPECT_EQ(quoteArgument({"-p", "/tmp/x y"}), "-p \"/tmp/x y\"");
}

}  // namespace
}  // namespace orv
