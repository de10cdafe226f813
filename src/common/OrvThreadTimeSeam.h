// TEMPORARY SEAM: the monotonic clock and the interruption-proof sleep that
// the timer threads and one-shot jobs need, until the system services' time
// helpers (getMonotonicTimeMs, sleepMs) are on main; then the callers switch
// to those and this header goes.
#pragma once

#include <time.h>

#include <cerrno>
#include <cstdint>

namespace orv {
namespace threadtimeseam {

/// Milliseconds of CLOCK_MONOTONIC.
inline uint64_t getMonotonicTimeMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

/// Sleeps ms milliseconds, resuming with the remainder after a signal.
/// A negative duration returns at once.
inline void sleepMs(int ms) {
    struct timespec request;
    request.tv_sec = ms / 1000;
    request.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    struct timespec remaining;
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}

}  // namespace threadtimeseam
}  // namespace orv
