#pragma once

// The frame statistics of one screen session: decode time, colour-conversion
// time and access-unit size as running statistics, their maxima, frames per
// one-second window, and the count of access units the decoder thread took.
//
// The decoder thread feeds decode times, sizes and the frame count; the
// colour-conversion thread feeds conversion times; the session thread re-sizes
// the windows on every accepted set of stream parameters and reads a snapshot
// to answer the server's statistics requests.
//
// Threading: every operation may be called from any thread. One mutex guards
// all fields but `framesReceived` (an atomic), so a snapshot is consistent;
// it is held only for a few arithmetic steps and never while calling out.

#include <atomic>
#include <cstdint>
#include <mutex>

namespace orv {

// One running statistic: extremes, a windowed mean and a variance estimate.
// Not thread-safe by itself; SessionStatistics guards its three.
struct RunningStatistic {
    static constexpr double MIN_AFTER_RESET = 2147483647.0;

    double max = 0;
    double min = MIN_AFTER_RESET;
    int32_t count = 0;
    int32_t samples = 0;        // samples in the mean; never above window + 1
    int32_t index = 0;          // drives the variance estimate
    int32_t window = 0;         // mean window
    int32_t varianceWindow = 0;
    double mean = 0;
    double variance = 0;

    // Every field back to its reset value, with the two windows given.
    void reset(int32_t meanWindow, int32_t varWindow);
    // One sample: count, extremes, the mean over the window, then (once index
    // has passed the window) the variance as the running average of the squared
    // deviations from the updated mean over up to varianceWindow - window samples.
    void add(double x);

    // The mean counts once `samples` has reached the window.
    bool meanValid() const { return samples >= window; }
    // The variance counts once `index` has passed the window.
    bool varianceValid() const { return index > window; }
    // The mean, or -1 while it does not count.
    double meanOrInvalid() const { return meanValid() ? mean : -1.0; }
    // The standard deviation, or -1 while the variance does not count.
    double deviationOrInvalid() const;
};

// A consistent copy of the values the statistics message and its report line use.
struct SessionStatisticsSnapshot {
    int32_t framesReceived = 0;
    int32_t framesLastWindow = 0;
    RunningStatistic decodeTime;
    RunningStatistic conversionTime;
    RunningStatistic frameSize;
    int32_t maxDecodeTimeMs = 0;
    int32_t maxConversionTimeMs = 0;
    int32_t maxFrameSize = 0;
};

class SessionStatistics {
public:
    // Frame rates outside this range are clamped, so the windows neither
    // overflow nor become empty or negative.
    static constexpr int32_t MIN_FRAME_RATE = 1;
    static constexpr int32_t MAX_FRAME_RATE = 240;

    // Windows 6 and 12 (conversion time 0 and 0), resume mark 1, the first
    // one-second window starting at startMs (monotonic milliseconds).
    explicit SessionStatistics(int64_t startMs);
    // The same, starting now.
    SessionStatistics();
    SessionStatistics(const SessionStatistics&) = delete;
    SessionStatistics& operator=(const SessionStatistics&) = delete;

    // Decode time, frame size and the three maxima afresh (conversion time,
    // frame counts and windows run on).
    void reset();
    // Mean window 2 x fps, variance window 4 x fps (fps clamped to
    // MIN_FRAME_RATE..MAX_FRAME_RATE), then reset.
    void setFrameRate(int32_t framesPerSecond);
    // One decoded access unit: its decode time (0 counts as 1) and size.
    void addDecodedFrame(int64_t decodeMs, int32_t frameBytes);
    // One colour conversion (0 counts as 1).
    void addConversionTime(int64_t conversionMs);
    // Counts one frame at nowMs in the one-second windows on the grid of the
    // start time; a window without frames is skipped, not counted as 0.
    void countFrame(int64_t nowMs);

    // The decoder thread's count of taken access units: adds 1 and answers the new count.
    int32_t takeFrameNumber() { return framesReceived.fetch_add(1, std::memory_order_relaxed) + 1; }
    int32_t getFramesReceived() const { return framesReceived.load(std::memory_order_relaxed); }

    // The resume mark (0: none). The decoder thread compares it with the frame
    // number it took: true when the mark was set and equal, which clears it.
    int32_t getResumeFrame() const;
    bool consumeResumeMark(int32_t frameNumber);

    // For the decoder thread's periodic line: the decode-time extremes since
    // the last call (then set back to 0 and MIN_AFTER_RESET) and the mean or -1.
    void takeDecodeTimeReport(double& maxMs, double& minMs, double& meanMs);

    SessionStatisticsSnapshot snapshot() const;

private:
    void resetLocked();

    std::atomic<int32_t> framesReceived{0};
    mutable std::mutex mutex;
    int32_t resumeFrame = 1;
    int64_t windowStartMs;
    int32_t framesInWindow = 0;
    int32_t framesLastWindow = 0;
    int32_t meanWindow = 6;
    int32_t varianceWindow = 12;
    RunningStatistic decodeTime;
    RunningStatistic conversionTime;
    RunningStatistic frameSize;
    int32_t maxDecodeTimeMs = 0;
    int32_t maxConversionTimeMs = 0;
    int32_t maxFrameSize = 0;
};

}  // namespace orv
