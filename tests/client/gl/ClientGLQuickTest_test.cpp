// The quick OpenGL test: the copy benchmark's record and the format answer.

#include "support/CapturingLogger.h"
#include "support/GlTestSupport.h"

#include "client/gl/ClientGLQuickTest.h"
#include "client/gl/ClientGLWidget.h"
#include "common/config/ClientSettings.h"

#include <gtest/gtest.h>

#include <string>

namespace orv::test {
namespace {

TEST(CopyTimings, MeanOfTheFirstSixThenEachLaterRepetitionWeighsOneSixth) {
    CopyTimings t;
    for (const double d : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) t.add(d);
    EXPECT_DOUBLE_EQ(3.5, t.average);
    EXPECT_EQ(6, t.samples);
    t.add(9.5);  // (9.5 + 3.5 * 5) / 6
    EXPECT_DOUBLE_EQ(4.5, t.average);
    EXPECT_EQ(6, t.samples);
    EXPECT_EQ(7, t.repetitions);
    EXPECT_DOUBLE_EQ(1.0, t.shortest);
    EXPECT_DOUBLE_EQ(9.5, t.longest);
}

TEST(CopyTimings, APassLogsOneLineAndRefusesADestinationTooSmall) {
    CapturingLogger log("notice");
    EXPECT_TRUE(runCopyPass("tiny", 4096, 1024, 6144));
    EXPECT_EQ(10, copyTimings.repetitions);
    const auto lines = log.matching("Memory copy tiny: avg ");
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find(" ms, min/max "));
    EXPECT_FALSE(runCopyPass("short", 4096, 1024, 6000));
}

TEST(QuickTest, AnswersTheFormatAfterBothCopyPasses) {
    CapturingLogger log("debug");
    ClientGLWidget window(false);
    ASSERT_TRUE(showReady(window, 24, 16));
    EXPECT_TRUE(window.runQuickTests("125"));
    EXPECT_TRUE(log.has("Format '125' supported"));
    EXPECT_EQ(1u, log.matching("Memory copy 4k: avg ").size());
    EXPECT_EQ(1u, log.matching("Memory copy 8k: avg ").size());
    EXPECT_TRUE(log.has("Testing copy performance done"));
    // Not numbers: no exception, "not supported".
    for (const char* text : {"abc", "", "12x"}) {
        EXPECT_FALSE(window.runQuickTests(text)) << text;
        EXPECT_TRUE(log.has(std::string("Format '") + text + "' not supported")) << text;
    }
}

TEST(QuickTest, PlanarFormatsNeedColourConversionOnTheGpu) {
    CapturingLogger log("debug");
    configHwColorConversion.setValue(false);
    ClientGLWidget window(false);
    ASSERT_TRUE(showReady(window, 24, 16));
    EXPECT_FALSE(window.runQuickTests("0"));
    EXPECT_TRUE(log.has("Format '0' not supported"));
    configHwColorConversion.setValue(true);
    EXPECT_FALSE(window.supportsFormat(147));
}

}  // namespace
}  // namespace orv::test

int main(int argc, char** argv) { return orv::test::runGlTests(argc, argv); }
