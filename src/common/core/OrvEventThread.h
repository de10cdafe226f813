// The thread with an inbox: a bounded first-in-first-out queue of
// reference-counted events that any thread may post into and that the
// thread's own loop takes out one at a time.
//
// Ownership: posting hands the caller's reference to the queue. The loop that
// takes an event owns that reference and releases it when done. An event the
// queue refuses, and every event still queued at teardown, is released by the
// queue.
//
// Threading: the post operations may be called from any thread and never
// block on a full queue (the event is dropped instead). waitForEvent() is for
// the owning loop only. triggerLoop() is the owner's stop and must not be
// called from the event thread itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <Poco/Semaphore.h>

#include "common/core/OrvBaseEvent.h"
#include "common/core/OrvMutex.h"
#include "common/core/OrvThread.h"

namespace orv {

/// The queue of an event thread: a ring of event pointers under an OrvMutex,
/// made once at its full size so that posting never allocates, counted by a
/// semaphore with one count per queued event plus one per extra wake-up.
class OrvEventQueue {
public:
    /// Events that may wait at once; a further post is refused.
    static constexpr int EVENT_QUEUE_LIMIT = 728;
    /// Maximum of the wake-up semaphore: room for wake-ups beyond the events.
    static constexpr int EVENT_WAKEUP_MAX = 2 * EVENT_QUEUE_LIMIT;

    OrvEventQueue();
    /// Releases every queued event, then signals once.
    ~OrvEventQueue();
    OrvEventQueue(const OrvEventQueue&) = delete;
    OrvEventQueue& operator=(const OrvEventQueue&) = delete;

    /// Appends (or, with front, inserts first) and signals once; when the
    /// limit is reached, releases the event and returns false. With a count,
    /// reports the queue length afterwards. A signal failure throws
    /// Poco::SystemException with the event already queued.
    bool post(BaseEvent* event, bool front, uint64_t* count);
    /// Appends without a limit check. Was the queue empty: signals, returns
    /// null. Otherwise takes the oldest event off (no signal) and returns it;
    /// the caller owns it.
    BaseEvent* postReplacing(BaseEvent* event);
    /// One extra signal without an event (the wake-up of a stop).
    void wakeUp();
    /// For the owning loop: waits for one signal, then takes the oldest event
    /// and records queueWasBusy and queuedBehind on it. Null for a wake-up
    /// without an event (or a posted null).
    BaseEvent* waitForEvent();
    /// The number of queued events.
    std::size_t size() const;
    int limit() const { return limit_; }

private:
    mutable OrvMutex mutex_;
    Poco::Semaphore wakeUps_{0, EVENT_WAKEUP_MAX};
    const int limit_ = EVENT_QUEUE_LIMIT;
    // The ring: `count_` events from `head_` on, in order. One slot more than
    // the limit, for postReplacing's moment beyond it.
    std::vector<BaseEvent*> ring_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    void pushBack(BaseEvent* event);
    void pushFront(BaseEvent* event);
    BaseEvent* popFront();
};

/// An OrvThread with an event queue. Each concrete event thread supplies
/// threadLoop(): while isRunning(), take waitForEvent(); null means "look at
/// the state again"; otherwise handle the event (switch on type()) and
/// release it. No lock is held while an event is handled.
class OrvEventThread : public OrvThread {
public:
    explicit OrvEventThread(bool waitForStart) : OrvThread(waitForStart) {}
    /// Stops and joins a thread that is still started (as triggerLoop does)
    /// before the queue goes, then releases the events still queued.
    ~OrvEventThread() override;

    /// Appends the event and wakes the loop; false (the event released) when
    /// 728 events wait already.
    bool postEvent(BaseEvent* event);
    /// As postEvent, but the loop takes this event next.
    bool postEventFront(BaseEvent* event);
    /// As postEvent; count becomes the queue length including the new event,
    /// or the unchanged length when it was refused.
    bool postEventCounted(BaseEvent* event, uint64_t& count);
    /// See OrvEventQueue::postReplacing.
    BaseEvent* postReplacingEvent(BaseEvent* event);

    /// The owner's stop: for a started thread sets "stop requested", wakes the
    /// loop once and joins it without a time-out ("<name>: Triggering loop" at
    /// trace level). A thread never started only gets "<name>: Thread never
    /// started" (nothing for a joined one).
    void triggerLoop();
    /// The same, with its two lines at debug level.
    void triggerLoop(bool debugLines);

protected:
    /// For threadLoop(): see OrvEventQueue::waitForEvent.
    BaseEvent* waitForEvent() { return queue_.waitForEvent(); }
    /// The number of queued events.
    std::size_t queueLength() const { return queue_.size(); }

private:
    OrvEventQueue queue_;
};

}  // namespace orv
