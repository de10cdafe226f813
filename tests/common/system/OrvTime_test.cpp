#include "common/system/OrvTime.h"

#include <pthread.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "support/CapturingLogger.h"

namespace orv {
namespace {

TEST(MonotonicTime, NeverDecreases) {
    uint64_t previous = getMonotonicTimeMs();
    for (int i = 0; i < 10000; ++i) {
        const uint64_t now = getMonotonicTimeMs();
        ASSERT_GE(now, previous);
        previous = now;
    }
    // Full 64 bits: the reading is the clock's milliseconds, not a 32-bit remainder.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t expected = static_cast<uint64_t>(now.tv_sec) * 1000u + now.tv_nsec / 1000000u;
    EXPECT_LE(getMonotonicTimeMs() - expected, 1000u);
}

TEST(Sleep, DurationSplit) {
    struct Case {
        int32_t ms;
        time_t seconds;
        long nanoseconds;
    };
    const Case cases[] = {
        {0, 0, 0}, {1, 0, 1000000}, {999, 0, 999000000}, {1000, 1, 0}, {1500, 1, 500000000}, {-5, 0, -5000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        const timespec t = detail::sleepDuration(c.ms);
        EXPECT_EQ(t.tv_sec, c.seconds);
        EXPECT_EQ(t.tv_nsec, c.nanoseconds);
    }
}

TEST(Sleep, ZeroAndNegativeReturnAtOnceAndShortSleepsLastLongEnough) {
    sleepMs(0);
    sleepMs(-5);
    const uint64_t start = getMonotonicTimeMs();
    sleepMs(30);
    EXPECT_GE(getMonotonicTimeMs() - start, 30u);
}

std::atomic<int> signalsSeen{0};
void countSignal(int) { signalsSeen.fetch_add(1); }

TEST(Sleep, SignalsDoNotShortenTheSleep) {
    struct sigaction action {};
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: nanosleep really returns EINTR
    struct sigaction old {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);

    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    uint64_t elapsed = 0;
    std::thread sleeper([&] {
        started = true;
        const uint64_t start = getMonotonicTimeMs();
        sleepMs(400);
        elapsed = getMonotonicTimeMs() - start;
        done = true;
    });
    while (!started) std::this_thread::yield();
    const pthread_t handle = sleeper.native_handle();
    while (!done) {
        pthread_kill(handle, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    sleeper.join();
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_GE(signalsSeen.load(), 1);
    EXPECT_GE(elapsed, 400u);
}

TEST(SafeMemcpy, CopiesOnlyWhatFits) {
    test::CapturingLogger log;
    char source[100];
    std::memset(source, 'a', sizeof source);
    char destination[100];
    std::memset(destination, 'z', sizeof destination);

    EXPECT_EQ(safeMemcpy(destination, 100, source, 100), destination);
    EXPECT_EQ(std::memcmp(destination, source, 100), 0);
    EXPECT_TRUE(log.lines().empty());

    std::memset(destination, 'z', sizeof destination);
    EXPECT_EQ(safeMemcpy(destination, 99, source, 100), nullptr);
    EXPECT_EQ(destination[0], 'z');
    EXPECT_TRUE(log.has("CC", "Error memcpy, dest buffer size of 99 too small, 100 bytes needed"));

    log.clear();
    EXPECT_EQ(safeMemcpy(destination, 0, nullptr, 0), destination);
    EXPECT_EQ(destination[0], 'z');
    EXPECT_TRUE(log.lines().empty());
}

TEST(Conversions, SecondsToMillisecondsAndThreadId) {
    struct Case {
        double seconds;
        int32_t expected;
    };
    const Case cases[] = {
        {1.5, 1500}, {2.0009, 2000}, {-1.5, -1500}, {0.0, 0}, {0.9999, 999}, {1e12, INT32_MAX}, {-1e12, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(secondsToMilliseconds(c.seconds), c.expected);
    }
    EXPECT_EQ(getCurrentThreadId(), static_cast<uint64_t>(pthread_self()));
    uint64_t other = 0;
    std::thread([&] { other = getCurrentThreadId(); }).join();
    EXPECT_NE(other, getCurrentThreadId());
}

}  // namespace
}  // namespace orv
