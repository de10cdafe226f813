#include "common/core/OrvTimerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <Poco/Event.h>

#include "common/system/OrvTime.h"
#include "support/CapturingLogger.h"
#include "support/WaitUntil.h"

namespace orv {
namespace {

using test::CapturingLogger;
using test::waitUntil;

// The usual timer loop: wait for the tick, then do the periodic work.
class TickingThread : public OrvTimerThread {
public:
    TickingThread(int intervalMs, int granularityMs, const std::string& name = "Ticker") {
        setInterval(intervalMs);
        setGranularity(granularityMs);
        setName(name);
    }
    ~TickingThread() override { stopTimer(); }
    void threadLoop() override {
        while (isRunning()) {
            waits.fetch_add(1);  // past the state test: the loop waits next
            const bool due = waitForNextTick();
            {
                std::lock_guard<std::mutex> lock(mutex);
                results.push_back(due);
                if (due) tickTimes.push_back(getMonotonicTimeMs());
            }
            if (due) {
                ticks.fetch_add(1);
                if (blockWork) workGate.wait();
            }
        }
    }
    std::vector<uint64_t> times() {
        std::lock_guard<std::mutex> lock(mutex);
        return tickTimes;
    }
    std::vector<bool> outcomes() {
        std::lock_guard<std::mutex> lock(mutex);
        return results;
    }

    std::atomic<int> ticks{0};
    std::atomic<int> waits{0};
    std::atomic<bool> blockWork{false};
    Poco::Event workGate{Poco::Event::EVENT_MANUALRESET};
    std::mutex mutex;
    std::vector<uint64_t> tickTimes;
    std::vector<bool> results;
};

TEST(OrvTimerThread, DefaultsAreALongIntervalInShortSteps) {
    class Plain : public OrvTimerThread {
        void threadLoop() override {}
    } plain;
    EXPECT_EQ(plain.getInterval(), 100000);
    EXPECT_EQ(plain.getGranularity(), 100);
    EXPECT_EQ(plain.getState(), OrvThread::THREAD_NEW);
}

TEST(OrvTimerThread, TicksComeOneIntervalApart) {
    TickingThread t(60, 20);
    const uint64_t started = getMonotonicTimeMs();
    ASSERT_TRUE(t.startTimer());
    ASSERT_TRUE(waitUntil([&] { return t.ticks.load() >= 5; }));
    t.stopTimer();
    EXPECT_EQ(t.getState(), OrvThread::THREAD_JOINED);
    const std::vector<uint64_t> times = t.times();
    ASSERT_GE(times.size(), 5u);
    // Tick n comes at least n intervals after the start (each may come up to
    // 2 ms early, plus a millisecond of clock truncation).
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_GE(times[i] - started, (i + 1) * 57u) << "tick " << i;
}

TEST(OrvTimerThread, StopDuringALongIntervalEndsTheWaitWithinAStep) {
    TickingThread t(100000, 100);
    ASSERT_TRUE(t.startTimer());
    // A stop before the loop passed its state test would end it without a wait.
    ASSERT_TRUE(waitUntil([&] { return t.waits.load() == 1; }));
    const auto before = std::chrono::steady_clock::now();
    t.stopTimer();
    // One step of 100 ms is the expected latency; the bound only rules out
    // waiting for the interval.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
    EXPECT_EQ(t.getState(), OrvThread::THREAD_JOINED);
    EXPECT_EQ(t.ticks.load(), 0);
    EXPECT_EQ(t.outcomes(), std::vector<bool>{false});
}

TEST(OrvTimerThread, RequestStopFromAnotherThreadEndsTheWaitWithFalse) {
    TickingThread t(100000, 10);
    ASSERT_TRUE(t.startTimer());
    ASSERT_TRUE(waitUntil([&] { return t.waits.load() == 1; }));
    std::thread other([&] { t.requestStop(); });
    other.join();
    ASSERT_TRUE(waitUntil([&] { return t.getState() == OrvThread::THREAD_TERMINATED; }));
    EXPECT_EQ(t.outcomes(), std::vector<bool>{false});
    t.stopTimer();
}

TEST(OrvTimerThread, LateWorkMakesTheNextTickDueAtOnce) {
    TickingThread t(50, 10);
    t.blockWork = true;
    ASSERT_TRUE(t.startTimer());
    ASSERT_TRUE(waitUntil([&] { return t.ticks.load() == 1; }));
    // The work takes longer than the interval...
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    t.blockWork = false;
    t.workGate.set();
    // ...so the next wait returns at once, and the one after a full interval later.
    ASSERT_TRUE(waitUntil([&] { return t.ticks.load() >= 3; }));
    t.stopTimer();
    const std::vector<uint64_t> times = t.times();
    EXPECT_GE(times[1] - times[0], 115u);
    EXPECT_GE(times[2] - times[1], 30u);
}

TEST(OrvTimerThread, StopTimerWaitsForLongWorkThenWithoutLimit) {
    CapturingLogger log;
    TickingThread t(40, 10, "Busy");
    t.blockWork = true;
    ASSERT_TRUE(t.startTimer());
    ASSERT_TRUE(waitUntil([&] { return t.ticks.load() == 1; }));
    const std::string id = t.getIdText();
    std::atomic<bool> stopped{false};
    std::thread owner([&] {
        t.stopTimer();
        stopped = true;
    });
    // The first join allows interval + 10 ms and gives up...
    EXPECT_TRUE(log.waitFor("Busy: Thread (" + id + ") not joined, currently at -1/0"));
    EXPECT_FALSE(stopped.load());
    // ...then the owner waits without limit until the work is done.
    t.workGate.set();
    owner.join();
    EXPECT_TRUE(stopped.load());
    EXPECT_EQ(t.getState(), OrvThread::THREAD_JOINED);
}

TEST(OrvTimerThread, SleepUntilNextTickIgnoresTheStateAndSleepsTheRest) {
    class Sleeper : public OrvTimerThread {
    public:
        Sleeper() { setInterval(80); }
        ~Sleeper() override { stopTimer(); }
        void threadLoop() override {
            requestStop();
            result = sleepUntilNextTick();
            wokeAt = getMonotonicTimeMs();
        }
        std::atomic<bool> result{false};
        std::atomic<uint64_t> wokeAt{0};
    } t;
    const uint64_t before = getMonotonicTimeMs();
    ASSERT_TRUE(t.startTimer());
    t.stopTimer();
    EXPECT_TRUE(t.result.load());
    // One interval after the start, whatever the stop request said.
    EXPECT_GE(t.wokeAt.load() - before, 78u);
}

}  // namespace
}  // namespace orv
