#include "common/core/OrvTimerThread.h"

#include <exception>

#include "common/system/OrvTime.h"

namespace orv {


OrvTimerThread::OrvTimerThread() : OrvThread(false) {}

OrvTimerThread::~OrvTimerThread() {
    try {
        if (wasStarted()) OrvThread::stop(true, false);
    } catch (...) {
        std::terminate();
    }
}

void OrvTimerThread::requestStop() { OrvThread::requestStop(); }

bool OrvTimerThread::startTimer() {
    lastTick_.store(static_cast<int64_t>(getMonotonicTimeMs()), std::memory_order_relaxed);
    return start(-1);
}

void OrvTimerThread::stopTimer() {
    stopAndJoin(getInterval() + 10, false);
    stop(true, false);
}

bool OrvTimerThread::waitForNextTick() {
    const int64_t now = static_cast<int64_t>(getMonotonicTimeMs());
    const int64_t elapsed = now - lastTick_.load(std::memory_order_relaxed);
    const int64_t interval = getInterval();
    if (interval <= elapsed) {
        lastTick_.store(now, std::memory_order_relaxed);
        return true;
    }
    int64_t remaining = interval - elapsed;
    const int granularity = getGranularity();
    while (remaining > granularity) {
        sleepMs(granularity);
        if ((getState() & THREAD_STOP_MASK) != 0) return false;
        remaining -= granularity;
    }
    if (remaining > 2) sleepMs(static_cast<int>(remaining));
    lastTick_.store(static_cast<int64_t>(getMonotonicTimeMs()), std::memory_order_relaxed);
    return true;
}

bool OrvTimerThread::sleepUntilNextTick() {
    const int64_t elapsed = static_cast<int64_t>(getMonotonicTimeMs()) - lastTick_.load(std::memory_order_relaxed);
    const int64_t interval = getInterval();
    if (interval > elapsed) sleepMs(static_cast<int>(interval - elapsed));
    lastTick_.store(static_cast<int64_t>(getMonotonicTimeMs()), std::memory_order_relaxed);
    return true;
}

}  // namespace orv
