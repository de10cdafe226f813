#include "common/core/OrvEventThread.h"

#include <exception>

#include "common/core/OrvLogger.h"

namespace orv {

OrvEventQueue::OrvEventQueue() : ring_(static_cast<std::size_t>(EVENT_QUEUE_LIMIT) + 1, nullptr) {}

void OrvEventQueue::pushBack(BaseEvent* event) {
    ring_[(head_ + count_) % ring_.size()] = event;
    ++count_;
}

void OrvEventQueue::pushFront(BaseEvent* event) {
    head_ = (head_ + ring_.size() - 1) % ring_.size();
    ring_[head_] = event;
    ++count_;
}

BaseEvent* OrvEventQueue::popFront() {
    BaseEvent* event = ring_[head_];
    ring_[head_] = nullptr;
    head_ = (head_ + 1) % ring_.size();
    --count_;
    return event;
}

OrvEventQueue::~OrvEventQueue() {
    try {
        OrvScopedLock lock(&mutex_);
        while (count_ > 0)
            if (BaseEvent* event = popFront()) event->release();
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
        if (count_ < static_cast<std::size_t>(limit_)) {
            if (front)
                pushFront(event);
            else
                pushBack(event);
            queued = true;
        }
        if (count != nullptr) *count = count_;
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
        // Room for one beyond the limit: the oldest leaves again at once.
        pushBack(event);
        if (count_ > 1) {
            oldest = popFront();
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
        busy = count_ > 0;
    }
    wakeUps_.wait();
    OrvScopedLock lock(&mutex_);
    if (count_ == 0) return nullptr;
    BaseEvent* event = popFront();
    if (event != nullptr) {
        event->queueWasBusy = busy;
        event->queuedBehind = static_cast<int64_t>(count_);
    }
    return event;
}

std::size_t OrvEventQueue::size() const {
    OrvScopedLock lock(&mutex_);
    return count_;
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
