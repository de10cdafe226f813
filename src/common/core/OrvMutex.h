// The program's recursive mutex, its scoped guards, and one-use random tokens.
#pragma once

#include <pthread.h>

#include <atomic>
#include <string>

namespace orv {

/// A recursive mutex that records which thread took it last.
/// Failures of the system calls throw Poco::SystemException ("cannot create
/// mutex", "cannot lock mutex", "cannot unlock mutex").
class OrvMutex {
public:
    OrvMutex();
    /// Must not be destroyed while held.
    ~OrvMutex();
    OrvMutex(const OrvMutex&) = delete;
    OrvMutex& operator=(const OrvMutex&) = delete;

    /// Blocks until the caller holds the mutex (at once when it holds it already).
    void lock();
    /// Negative time-out: one attempt. Otherwise waits up to timeoutMs
    /// (against the real-time clock). False when another thread kept it.
    bool tryLock(int timeoutMs);
    /// Releases one level of the hold.
    void unlock();

    /// POCO thread id of the last thread that took the lock (0: not a POCO
    /// thread, -1: never taken). Bookkeeping for diagnostics only.
    int owner() const { return owner_.load(std::memory_order_relaxed); }
    bool isLocked() const { return locked_.load(std::memory_order_relaxed); }

private:
    void noteAcquired();

    std::atomic<int> owner_{-1};
    pthread_mutex_t mutex_;
    std::atomic<bool> locked_{false};
};

/// Holds the mutex for its scope. The unlock in the destructor lets no
/// exception out: a failure there ends the process.
class OrvScopedLock {
public:
    explicit OrvScopedLock(OrvMutex* mutex);
    ~OrvScopedLock();
    OrvScopedLock(const OrvScopedLock&) = delete;
    OrvScopedLock& operator=(const OrvScopedLock&) = delete;

    bool held() const { return held_; }

protected:
    OrvScopedLock(OrvMutex* mutex, int timeoutMs);

private:
    OrvMutex* mutex_;
    bool held_ = false;
};

/// The same guard over a lock attempt with a time-out; read held() to know
/// whether the scope may enter. Unlocks only when the attempt succeeded.
class OrvScopedTryLock : public OrvScopedLock {
public:
    OrvScopedTryLock(OrvMutex* mutex, int timeoutMs) : OrvScopedLock(mutex, timeoutMs) {}
};

/// Standard Base64 of 32 bytes from the system's random device (44 characters).
std::string randomBase64();

/// 43 characters of URL-safe Base64 (no padding) encoding 32 random bytes.
std::string createRandomToken();

}  // namespace orv
