#include "common/core/OrvMutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include <Poco/Exception.h>
#include <Poco/Thread.h>

namespace orv {
namespace {

using Clock = std::chrono::steady_clock;

TEST(OrvMutex, RecursiveHoldIsReleasedAfterAsManyUnlocks) {
    OrvMutex mutex;
    EXPECT_EQ(mutex.owner(), -1);
    mutex.lock();
    mutex.lock();
    EXPECT_EQ(mutex.owner(), 0);  // the test's main thread is no POCO thread
    mutex.unlock();
    bool other = true;
    std::thread([&] { other = mutex.tryLock(0); }).join();
    EXPECT_FALSE(other) << "still held once";
    mutex.unlock();
    std::thread([&] {
        other = mutex.tryLock(0);
        if (other) mutex.unlock();
    }).join();
    EXPECT_TRUE(other);
}

TEST(OrvMutex, TryLockTimeOuts) {
    OrvMutex mutex;
    mutex.lock();
    bool immediate = true;
    bool timed = true;
    Clock::duration waited{};
    std::thread([&] {
        immediate = mutex.tryLock(-1);
        const auto start = Clock::now();
        timed = mutex.tryLock(50);
        waited = Clock::now() - start;
    }).join();
    EXPECT_FALSE(immediate);
    EXPECT_FALSE(timed);
    EXPECT_GE(waited, std::chrono::milliseconds(45));
    mutex.unlock();

    EXPECT_TRUE(mutex.tryLock(0));
    EXPECT_TRUE(mutex.isLocked());
    mutex.unlock();
    EXPECT_FALSE(mutex.isLocked());
}

TEST(OrvMutex, OwnerIsThePocoThreadIdAndSurvivesUnlock) {
    OrvMutex mutex;
    Poco::Thread thread;
    struct Locker : Poco::Runnable {
        OrvMutex* mutex;
        void run() override {
            mutex->lock();
            mutex->unlock();
        }
    } locker;
    locker.mutex = &mutex;
    thread.start(locker);
    thread.join();
    EXPECT_EQ(mutex.owner(), thread.id());
    EXPECT_FALSE(mutex.isLocked());
}

TEST(OrvMutex, UnlockByANonHolderThrows) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer reports the deliberate misuse itself";
#endif
    OrvMutex mutex;
    EXPECT_THROW(mutex.unlock(), Poco::SystemException);
}

TEST(OrvScopedLocks, GuardsUnlockOnlyWhatTheyHold) {
    OrvMutex mutex;
    {
        OrvScopedLock guard(&mutex);
        EXPECT_TRUE(guard.held());
    }
    EXPECT_TRUE(mutex.tryLock(-1));
    bool held = true;
    std::thread([&] {
        OrvScopedTryLock attempt(&mutex, 10);
        held = attempt.held();
    }).join();  // its destructor must not unlock our hold
    EXPECT_FALSE(held);
    bool again = true;
    std::thread([&] { again = mutex.tryLock(-1); }).join();
    EXPECT_FALSE(again);
    mutex.unlock();
}

TEST(OrvScopedLocks, ContendedCounterStaysExact) {
    OrvMutex mutex;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                OrvScopedLock guard(&mutex);
                OrvScopedLock nested(&mutex);
                ++counter;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 40000);
}

TEST(RandomToken, UrlSafeFortyThreeCharactersAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string token = createRandomToken();
        ASSERT_EQ(token.size(), 43u);
        for (char c : token) {
            ASSERT_TRUE(isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << token;
        }
        // 32 bytes: the last character carries four bits followed by two zero bits.
        const std::string tail = "AEIMQUYcgkosw048";
        EXPECT_NE(tail.find(token.back()), std::string::npos) << token;
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 200u);
    const std::string b64 = randomBase64();
    EXPECT_EQ(b64.size(), 44u);
    EXPECT_EQ(b64.back(), '=');
}

}  // namespace
}  // namespace orv
