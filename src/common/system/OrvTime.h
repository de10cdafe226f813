// Monotonic time, a sleep that survives signals, a bounded memory copy, and
// two small conversions.
//
// Threading: every function is reentrant, keeps no state and may be called
// from any thread at any time, also before the logger exists. The clock read
// and the copy allocate nothing and take no lock on their normal path.
#pragma once

#include <time.h>

#include <cstdint>

namespace orv {

/// Milliseconds of the monotonic clock (zero at an arbitrary point, on Linux
/// the system start), kept in full 64 bits so that it never wraps.
/// Elapsed time is a later reading minus an earlier one.
uint64_t getMonotonicTimeMs();

/// Blocks the calling thread for `milliseconds`; an interrupting signal does
/// not shorten the sleep, which resumes for the remaining time. A negative
/// duration returns at once. Nothing is reported.
void sleepMs(int32_t milliseconds);

/// Copies `count` bytes when the destination holds at least that many and
/// returns `destination`; otherwise copies nothing, logs a critical line and
/// returns null. The areas must not overlap.
void* safeMemcpy(void* destination, uint64_t destinationSize, const void* source, uint64_t count);

/// The calling thread's POSIX thread handle as a number.
uint64_t getCurrentThreadId();

/// Whole and fractional seconds (both with the value's sign) to milliseconds,
/// the fraction truncated toward zero: 1.5 gives 1500, -1.5 gives -1500.
/// Values beyond the 32-bit range saturate.
int32_t secondsToMilliseconds(double seconds);

namespace detail {
/// The time that sleepMs asks nanosleep for: whole seconds from 1000 ms on,
/// the rest in nanoseconds.
timespec sleepDuration(int32_t milliseconds);
}  // namespace detail

}  // namespace orv
