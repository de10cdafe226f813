#include "common/core/OrvEventThread.h"

#include <exception>

#include "common/core/OrvLogger.h"

namespace orv {

OrvEventQueue::~OrvEventQueue() {
    try {
        OrvScopedLock lock(&mutex_);
        for (BaseEvent* event : events_)
            if (event != nullptr) event->release();
        events_.clear();
    } catch (...) {
        std::terminate();
    }
    try {
        wakeUps_.set();
    } catch (...) {
        std::terminate();
    }
}

bool OrvEventQueue::post(BaseEvent* event, bool front, uint64_t* count) {
    bool queued = false;
    {
        OrvScopedLock lock(&mutex_);
        if (events_.size() < static_cast<std::size_t>(limit_)) {
            if (front)
                events_.push_front(event);
            else
                events_.push_back(event);
            queued = true;
        }
        if (count != nullptr) *count = events_.size();
    }
    if (!queued) {
        // Outside the lock: an event's destructor may take its time.
        if (event != nullptr) event->release();
        return false;
    }
    wakeUps_.set();
    return true;
}

BaseEvent* OrvEventQueue::postReplacing(BaseEvent* event) {
    BaseEvent* oldest = nullptr;
    {
        OrvScopedLock lock(&mutex_);
        events_.push_back(event);
        if (events_.size() > 1) {
            oldest = events_.front();
            events_.pop_front();
            return oldest;
        }
    }
    wakeUps_.set();
    return nullptr;
}

void OrvEventQueue::wakeUp() { wakeUps_.set(); }

BaseEvent* OrvEventQueue::waitForEvent() {
    bool busy;
    {
        OrvScopedLock lock(&mutex_);
        busy = !events_.empty();
    }
    wakeUps_.wait();
    OrvScopedLock lock(&mutex_);
    if (events_.empty()) return nullptr;
    BaseEvent* event = events_.front();
    events_.pop_front();
    if (event != nullptr) {
        event->queueWasBusy = busy;
        event->queuedBehind = static_cast<int64_t>(events_.size());
    }
    return event;
}

std::size_t OrvEventQueue::size() const {
    OrvScopedLock lock(&mutex_);
    return events_.size();
}

OrvEventThread::~OrvEventThread() {
    // The loop must not outlive the queue it reads.
    try {
        if (wasStarted()) triggerLoop();
    } catch (...) {
        std::terminate();
    }
}

bool OrvEventThread::postEvent(BaseEvent* event) { return queue_.post(event, false, nullptr); }

bool OrvEventThread::postEventFront(BaseEvent* event) { return queue_.post(event, true, nullptr); }

bool OrvEventThread::postEventCounted(BaseEvent* event, uint64_t& count) { return queue_.post(event, false, &count); }

BaseEvent* OrvEventThread::postReplacingEvent(BaseEvent* event) { return queue_.postReplacing(event); }

void OrvEventThread::triggerLoop() { triggerLoop(false); }

void OrvEventThread::triggerLoop(bool debugLines) {
    auto line = [debugLines](const std::string& text) {
        if (debugLines)
            logDebug(text);
        else
            logTrace(text);
    };
    const int above = debugLines ? 7 : 8;
    if (!wasStarted()) {
        if ((getState() & THREAD_JOINED) == 0 && logLevelAbove(above)) line(getName() + ": Thread never started");
        return;
    }
    OrvThread::requestStop();
    if (logLevelAbove(above)) line(getName() + ": Triggering loop");
    queue_.wakeUp();
    stop(true, false);
}

}  // namespace orv
