// The frame statistics of a screen session, with injected times.

#include "client/NativeClient/session/NativeClientSessionStatistics.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace orv {
namespace {

TEST(RunningStatisticTest, MeanAndVarianceFollowTheirWindowsAtThreeFramesPerSecond) {
    RunningStatistic s;
    s.reset(6, 12);  // frame rate 3
    const double samples[] = {2, 4, 6, 8, 10, 12, 14, 20, 30};
    double sum = 0;
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(s.meanValid()) << i;
        s.add(samples[i]);
        sum += samples[i];
    }
    EXPECT_TRUE(s.meanValid());
    EXPECT_DOUBLE_EQ(sum / 6, s.mean);
    EXPECT_FALSE(s.varianceValid());

    s.add(samples[6]);  // still a plain average of 7
    sum += samples[6];
    EXPECT_DOUBLE_EQ(sum / 7, s.mean);
    EXPECT_TRUE(s.varianceValid());
    EXPECT_DOUBLE_EQ(0.0, s.variance);

    const double before = s.mean;
    s.add(samples[7]);  // weight 1/7 from here on, variance renewed with m = 1
    EXPECT_DOUBLE_EQ((6 * before + samples[7]) / 7, s.mean);
    const double d = s.mean - samples[7];
    EXPECT_DOUBLE_EQ(d * d / 2, s.variance);
    EXPECT_EQ(8, s.index);

    for (int i = 0; i < 10; ++i) s.add(samples[8]);
    EXPECT_EQ(12, s.index);  // stops growing at the variance window
    EXPECT_EQ(7, s.samples);
    EXPECT_EQ(18, s.count);
    EXPECT_DOUBLE_EQ(30, s.max);
    EXPECT_DOUBLE_EQ(2, s.min);
    EXPECT_GT(s.deviationOrInvalid(), 0.0);
}

TEST(RunningStatisticTest, EmptyWindowsTakeTheLatestSampleAndNoVariance) {
    RunningStatistic s;
    s.reset(0, 0);
    EXPECT_TRUE(s.meanValid());
    for (double x : {5.0, 9.0, 1.0}) {
        s.add(x);
        EXPECT_DOUBLE_EQ(x, s.mean);
    }
    EXPECT_DOUBLE_EQ(0.0, s.variance);
}

TEST(SessionStatisticsTest, FrameRateIsClampedSoWindowsStayPositiveAndBounded) {
    struct Case {
        int32_t fps;
        int32_t window;
    } cases[] = {{3, 6}, {0, 2}, {-7, 2}, {240, 480}, {1000, 480}, {INT_MAX, 480}, {INT_MIN, 2}};
    for (const Case& c : cases) {
        SessionStatistics statistics(0);
        statistics.setFrameRate(c.fps);
        statistics.addDecodedFrame(5, 100);
        const SessionStatisticsSnapshot s = statistics.snapshot();
        EXPECT_EQ(c.window, s.decodeTime.window) << c.fps;
        EXPECT_EQ(2 * c.window, s.decodeTime.varianceWindow) << c.fps;
        EXPECT_EQ(c.window, s.frameSize.window) << c.fps;
        EXPECT_TRUE(std::isfinite(s.decodeTime.meanOrInvalid())) << c.fps;
    }
}

TEST(SessionStatisticsTest, ZeroTimesCountAsOneAndMaximaRound) {
    SessionStatistics statistics(0);
    statistics.addDecodedFrame(0, 10);
    statistics.addConversionTime(0);
    SessionStatisticsSnapshot s = statistics.snapshot();
    EXPECT_DOUBLE_EQ(1.0, s.decodeTime.min);
    EXPECT_EQ(1, s.maxDecodeTimeMs);
    EXPECT_EQ(1, s.maxConversionTimeMs);
    EXPECT_DOUBLE_EQ(1.0, s.conversionTime.mean);

    statistics.reset();
    for (int64_t ms : {4, 9, 5}) statistics.addDecodedFrame(ms, static_cast<int32_t>(ms * 100));
    s = statistics.snapshot();
    EXPECT_EQ(9, s.maxDecodeTimeMs);
    EXPECT_DOUBLE_EQ(4, s.decodeTime.min);
    EXPECT_DOUBLE_EQ(9, s.decodeTime.max);
    EXPECT_EQ(900, s.maxFrameSize);
}

TEST(SessionStatisticsTest, NewFrameRateRestartsDecodeAndSizeButKeepsConversionAndCounts) {
    SessionStatistics statistics(0);
    statistics.takeFrameNumber();
    statistics.takeFrameNumber();
    statistics.addDecodedFrame(7, 1000);
    statistics.addConversionTime(3);
    statistics.addConversionTime(8);
    statistics.setFrameRate(30);
    const SessionStatisticsSnapshot s = statistics.snapshot();
    EXPECT_EQ(0, s.decodeTime.count);
    EXPECT_EQ(0, s.frameSize.count);
    EXPECT_EQ(0, s.maxDecodeTimeMs);
    EXPECT_EQ(0, s.maxFrameSize);
    EXPECT_EQ(0, s.maxConversionTimeMs);
    EXPECT_EQ(2, s.conversionTime.count);
    EXPECT_DOUBLE_EQ(8, s.conversionTime.max);
    EXPECT_EQ(2, s.framesReceived);
}

TEST(SessionStatisticsTest, FramesAreCountedInOneSecondWindowsOnTheStartGrid) {
    SessionStatistics statistics(10000);
    for (int64_t at : {10300, 10900, 11000}) statistics.countFrame(at);
    EXPECT_EQ(0, statistics.snapshot().framesLastWindow);
    statistics.countFrame(13500);  // window (13000, 14000] starts with this frame
    EXPECT_EQ(3, statistics.snapshot().framesLastWindow);
    statistics.countFrame(14000);
    statistics.countFrame(14001);
    EXPECT_EQ(2, statistics.snapshot().framesLastWindow);
    statistics.countFrame(20000);  // empty windows are skipped, not counted as 0
    EXPECT_EQ(1, statistics.snapshot().framesLastWindow);
}

TEST(SessionStatisticsTest, ResumeMarkMatchesTheFirstUnitOnce) {
    SessionStatistics statistics(0);
    EXPECT_EQ(1, statistics.getResumeFrame());
    EXPECT_TRUE(statistics.consumeResumeMark(statistics.takeFrameNumber()));
    EXPECT_EQ(0, statistics.getResumeFrame());
    EXPECT_FALSE(statistics.consumeResumeMark(statistics.takeFrameNumber()));
    statistics.setFrameRate(10);
    EXPECT_EQ(2, statistics.getFramesReceived());
}

TEST(SessionStatisticsTest, DecodeTimeReportTakesAndResetsTheExtremes) {
    SessionStatistics statistics(0);
    statistics.setFrameRate(1);  // mean window 2
    statistics.addDecodedFrame(3, 1);
    double maxMs = 0, minMs = 0, meanMs = 0;
    statistics.takeDecodeTimeReport(maxMs, minMs, meanMs);
    EXPECT_DOUBLE_EQ(3, maxMs);
    EXPECT_DOUBLE_EQ(3, minMs);
    EXPECT_DOUBLE_EQ(-1, meanMs);
    statistics.addDecodedFrame(5, 1);
    statistics.takeDecodeTimeReport(maxMs, minMs, meanMs);
    EXPECT_DOUBLE_EQ(5, maxMs);
    EXPECT_DOUBLE_EQ(5, minMs);
    EXPECT_DOUBLE_EQ(4, meanMs);
    const SessionStatisticsSnapshot s = statistics.snapshot();
    EXPECT_DOUBLE_EQ(0, s.decodeTime.max);
    EXPECT_DOUBLE_EQ(RunningStatistic::MIN_AFTER_RESET, s.decodeTime.min);
}

}  // namespace
}  // namespace orv
