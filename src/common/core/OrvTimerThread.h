// A thread that wakes at a fixed interval. It sleeps in steps of its
// granularity, so a stop request is noticed within one step even when the
// interval is long.
//
// Threading: waitForNextTick() and sleepUntilNextTick() run on the timer
// thread (the subclass's loop); startTimer() and stopTimer() are the owner's;
// requestStop() may come from any thread. Interval and granularity may be
// changed by the subclass (also from its loop); the owner's stopTimer() reads
// the interval.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/core/OrvThread.h"

namespace orv {

class OrvTimerThread : public OrvThread {
public:
    /// Interval 100000 ms, granularity 100 ms; start() does not wait.
    OrvTimerThread();
    /// Stops and joins a thread that is still started, before the timer's
    /// fields go.
    ~OrvTimerThread() override;

    /// "Stop requested", as OrvThread::requestStop.
    void requestStop() override;
    /// Takes the current time as the last tick and starts the thread; true.
    virtual bool startTimer();
    /// Stops and waits up to interval + 10 ms, then, if needed, without limit.
    virtual void stopTimer();

    /// For the loop: waits until one interval after the last tick. True when
    /// the tick is due, false as soon as a stop was seen after a step.
    bool waitForNextTick();
    /// For the loop: sleeps until the next tick in one piece, ignoring stops.
    bool sleepUntilNextTick();

    int getInterval() const { return interval_.load(std::memory_order_relaxed); }
    int getGranularity() const { return granularity_.load(std::memory_order_relaxed); }

protected:
    void setInterval(int ms) { interval_.store(ms, std::memory_order_relaxed); }
    void setGranularity(int ms) { granularity_.store(ms, std::memory_order_relaxed); }

private:
    std::atomic<int> interval_{100000};
    std::atomic<int> granularity_{100};
    std::atomic<int64_t> lastTick_{0};
};

}  // namespace orv
