#include "common/core/OrvThread.h"

#include <cxxabi.h>

#include <climits>
#include <exception>

#include <Poco/Exception.h>
#include <Poco/Mutex.h>

#include "common/core/OrvLogger.h"

namespace orv {

namespace {

// Marks an id text that run() has not set yet (the text is then empty).
constexpr int kNoThreadId = INT_MIN;

// The process-wide list of live thread objects, newest first. Never destroyed,
// so that thread objects that outlive static destruction can still unlink.
struct ThreadRegistry {
    Poco::Mutex mutex;  // recursive
    OrvThread* head = nullptr;
};

ThreadRegistry& registry() {
    static ThreadRegistry* instance = new ThreadRegistry;
    return *instance;
}

// The text of the exception being handled.
std::string currentExceptionText() {
    try {
        throw;
    } catch (const Poco::Exception& e) {
        return e.displayText();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace

OrvThread::OrvThread(bool waitForStart) : waitForStart_(waitForStart), threadId_(kNoThreadId) {
    ThreadRegistry& reg = registry();
    Poco::Mutex::ScopedLock lock(reg.mutex);
    registryNext_ = reg.head;
    reg.head = this;
}

OrvThread::~OrvThread() {
    try {
        OrvThread::stop(true, false);
    } catch (...) {
        // A destructor lets nothing out; the thread has been waited for or
        // the join itself failed, and either way the object goes.
    }
    try {
        ThreadRegistry& reg = registry();
        Poco::Mutex::ScopedLock lock(reg.mutex);
        if (reg.head == this) {
            reg.head = registryNext_;
            registryNext_ = nullptr;
        } else {
            for (OrvThread* t = reg.head; t != nullptr; t = t->registryNext_) {
                if (t->registryNext_ == this) {
                    t->registryNext_ = registryNext_;
                    registryNext_ = nullptr;
                    break;
                }
            }
        }
    } catch (...) {
        std::terminate();
    }
}

void OrvThread::run() {
    // The id first, so whoever sees "running" can name the thread.
    const Poco::Thread* current = Poco::Thread::current();
    threadId_.store(current != nullptr ? current->id() : -1, std::memory_order_relaxed);
    // A stop requested between start() and this moment must survive.
    int s = state_.load(std::memory_order_acquire);
    while (s != THREAD_STOP_REQUESTED &&
           !state_.compare_exchange_weak(s, THREAD_RUNNING, std::memory_order_acq_rel)) {
    }
    try {
        threadLoop();
    } catch (const abi::__forced_unwind&) {
        // Thread cancellation must unwind on.
        state_.store(THREAD_TERMINATED, std::memory_order_release);
        throw;
    } catch (...) {
        // Nothing above would report it (POCO's handler is silent and standard
        // error is closed): say so here and end like a body that returned.
        try {
            logError(getLogPrefix() + "Thread (" + getIdText() + ") ended by an exception: " +
                     currentExceptionText());
        } catch (...) {
        }
    }
    state_.store(THREAD_TERMINATED, std::memory_order_release);
    if (!name_.empty()) ORV_LOG_TRACE(getLogPrefix() + "Thread terminated");
}

bool OrvThread::start(int timeoutMs) {
    const int previous = state_.load(std::memory_order_acquire);
    if (started_.load(std::memory_order_acquire)) {
        if ((previous & (THREAD_TERMINATED | THREAD_JOINED)) == 0)
            throw Poco::SystemException("thread already running");
        thread_.join();  // ended but not joined yet: collect it before the restart
    }
    // A signal left over from an earlier start that timed out is not this start's.
    startedSignal_.tryWait(0);
    state_.store(THREAD_STARTING, std::memory_order_release);
    started_.store(true, std::memory_order_release);
    try {
        thread_.start(*this);
    } catch (...) {
        started_.store(false, std::memory_order_release);
        state_.store(previous, std::memory_order_release);
        throw;
    }
    if (!waitForStart_) return true;
    if (timeoutMs > 0) return startedSignal_.tryWait(timeoutMs);
    startedSignal_.wait();
    return true;
}

void OrvThread::storeStopFrom(int fromMask) {
    int s = state_.load(std::memory_order_acquire);
    while ((s & fromMask) != 0 &&
           !state_.compare_exchange_weak(s, THREAD_STOP_REQUESTED, std::memory_order_acq_rel)) {
    }
}

void OrvThread::stop(bool join, bool alwaysLog) {
    if ((getState() & (THREAD_STARTING | THREAD_RUNNING)) != 0) {
        if (alwaysLog || !name_.empty())
            ORV_LOG_DEBUG(getLogPrefix() + "Stopping and joining thread (" + getIdText() + ")");
        storeStopFrom(THREAD_STARTING | THREAD_RUNNING);
    }
    if (join) this->join(-1, alwaysLog);
}

bool OrvThread::join(int timeoutMs, bool alwaysLog) {
    std::lock_guard<std::mutex> lock(joinMutex_);
    if ((getState() & THREAD_JOINED) != 0) return true;
    if (!started_.load(std::memory_order_acquire)) {
        state_.store(THREAD_JOINED, std::memory_order_release);
        return true;
    }
    if (timeoutMs < 0) {
        if (!thread_.tryJoin(20)) {
            if (checkpointLine_.load(std::memory_order_relaxed) > 0)
                ORV_LOG_DEBUG(getLogPrefix() + "Joining thread (" + getIdText() + ") currently at " +
                              positionText());
            else
                ORV_LOG_DEBUG(getLogPrefix() + "Joining thread (" + getIdText() + ")");
            thread_.join();
        }
    } else {
        if (logWaitToJoin_.load(std::memory_order_relaxed))
            ORV_LOG_DEBUG(getLogPrefix() + "Waiting to join thread (" + getIdText() + ") currently at " +
                          positionText());
        if (!thread_.tryJoin(timeoutMs)) {
            ORV_LOG_DEBUG(getLogPrefix() + "Thread (" + getIdText() + ") not joined, currently at " +
                          positionText());
            return false;
        }
    }
    if (alwaysLog || !name_.empty()) ORV_LOG_DEBUG(getLogPrefix() + "Thread (" + getIdText() + ") joined");
    started_.store(false, std::memory_order_release);
    state_.store(THREAD_JOINED, std::memory_order_release);
    return true;
}

bool OrvThread::stopAndJoin(int timeoutMs, bool alwaysLog) {
    stop(false, alwaysLog);
    return join(timeoutMs, alwaysLog);
}

void OrvThread::requestStop() {
    int s = state_.load(std::memory_order_acquire);
    while ((s & (THREAD_TERMINATED | THREAD_JOINED)) == 0 &&
           !state_.compare_exchange_weak(s, THREAD_STOP_REQUESTED, std::memory_order_acq_rel)) {
    }
}

std::string OrvThread::getName() const { return name_; }

std::string OrvThread::getLogPrefix() const { return name_.empty() ? std::string() : name_ + ": "; }

std::string OrvThread::getIdText() const {
    const int id = threadId_.load(std::memory_order_relaxed);
    return id == kNoThreadId ? std::string() : std::to_string(id);
}

std::string OrvThread::positionText() const {
    return std::to_string(checkpointLine_.load(std::memory_order_relaxed)) + "/" +
           std::to_string(checkpointUnit_.load(std::memory_order_relaxed));
}

void OrvThread::signalStarted() { startedSignal_.set(); }

bool OrvThread::setPriority(int priority) {
    thread_.setOSPriority(priority, Poco::Thread::POLICY_DEFAULT);
    ORV_LOG_DEBUG(getLogPrefix() + "Set thread priority to " + std::to_string(priority));
    return true;
}

bool OrvThread::setMaxPriority() { return setPriority(Poco::Thread::getMaxOSPriority(Poco::Thread::POLICY_DEFAULT)); }

void OrvThread::dumpThreads() {
    ThreadRegistry& reg = registry();
    Poco::Mutex::ScopedLock lock(reg.mutex);
    for (const OrvThread* t = reg.head; t != nullptr; t = t->registryNext_) {
        ORV_LOG_DEBUG([t] {
            const int unit = t->checkpointUnit_.load(std::memory_order_relaxed);
            std::string text = "Thread (" + t->getIdText() + ") at " +
                               std::to_string(t->checkpointLine_.load(std::memory_order_relaxed));
            if (unit != 0) text += "/" + std::to_string(unit);
            return text + ", cp count " + std::to_string(t->checkpointCount_.load(std::memory_order_relaxed));
        }());
    }
}

}  // namespace orv
