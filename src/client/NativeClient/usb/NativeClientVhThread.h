#pragma once

// The USB support's timer thread: one tick every 1200 ms (runVHSupportTick).
//
// Threading: created, started, stopped and deleted by the start-up and stop
// path (startVHSupport, stopVHSupport); the ticks run on the thread itself.
// An exception that leaves a tick is logged and the thread ticks on.

#include "common/core/OrvTimerThread.h"

namespace orv {

class NativeClientVHThread : public OrvTimerThread {
public:
    NativeClientVHThread() = default;
    ~NativeClientVHThread() override;

    /// Sets the interval to 1200 ms, then ticks until stopped; a stop that
    /// cuts a wait short still lets that tick run.
    void threadLoop() override;

    static constexpr int TICK_INTERVAL_MS = 1200;
};

}  // namespace orv
