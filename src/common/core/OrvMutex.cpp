#include "common/core/OrvMutex.h"

#include <cerrno>
#include <ctime>
#include <exception>
#include <sstream>

#include <Poco/Base64Encoder.h>
#include <Poco/Exception.h>
#include <Poco/RandomStream.h>
#include <Poco/Thread.h>

namespace orv {

OrvMutex::OrvMutex() {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) throw Poco::SystemException("cannot create mutex");
    const bool ok = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
                    pthread_mutex_init(&mutex_, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    if (!ok) throw Poco::SystemException("cannot create mutex");
}

OrvMutex::~OrvMutex() { pthread_mutex_destroy(&mutex_); }

void OrvMutex::noteAcquired() {
    locked_.store(true, std::memory_order_relaxed);
    const Poco::Thread* current = Poco::Thread::current();
    owner_.store(current != nullptr ? current->id() : 0, std::memory_order_relaxed);
}

void OrvMutex::lock() {
    if (pthread_mutex_lock(&mutex_) != 0) throw Poco::SystemException("cannot lock mutex");
    noteAcquired();
}

bool OrvMutex::tryLock(int timeoutMs) {
    int rc;
    if (timeoutMs < 0) {
        rc = pthread_mutex_trylock(&mutex_);
        if (rc == EBUSY) return false;
    } else {
        struct timespec deadline;
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += timeoutMs / 1000;
        deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        rc = pthread_mutex_timedlock(&mutex_, &deadline);
        if (rc == ETIMEDOUT) return false;
    }
    if (rc != 0) throw Poco::SystemException("cannot lock mutex");
    noteAcquired();
    return true;
}

void OrvMutex::unlock() {
    locked_.store(false, std::memory_order_relaxed);
    if (pthread_mutex_unlock(&mutex_) != 0) throw Poco::SystemException("cannot unlock mutex");
}

OrvScopedLock::OrvScopedLock(OrvMutex* mutex) : mutex_(mutex) {
    mutex_->lock();
    held_ = true;
}

OrvScopedLock::OrvScopedLock(OrvMutex* mutex, int timeoutMs) : mutex_(mutex) {
    held_ = mutex_->tryLock(timeoutMs);
}

OrvScopedLock::~OrvScopedLock() {
    if (!held_) return;
    try {
        mutex_->unlock();
    } catch (...) {
        std::terminate();
    }
}

std::string randomBase64() {
    Poco::RandomInputStream random;
    std::ostringstream out;
    {
        Poco::Base64Encoder encoder(out);
        for (int i = 0; i < 32; ++i) {
            char byte = 0;
            random.get(byte);
            encoder.put(byte);
        }
        encoder.close();
    }
    return out.str();
}

std::string createRandomToken() {
    static const std::string from = "+/=";
    static const std::string to = "-_";
    const std::string source = randomBase64();
    std::string token;
    token.reserve(source.size());
    for (char c : source) {
        const std::size_t at = from.find(c);
        if (at == std::string::npos) {
            token += c;
        } else if (at < to.size()) {
            token += to[at];
        }
    }
    return token;
}

}  // namespace orv
