#include "common/system/OrvTime.h"

#include <pthread.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "common/core/OrvLogger.h"

namespace orv {

uint64_t getMonotonicTimeMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

namespace detail {
timespec sleepDuration(int32_t milliseconds) {
    timespec duration{};
    if (milliseconds < 1000) {
        duration.tv_sec = 0;
        duration.tv_nsec = static_cast<long>(milliseconds) * 1000000L;
    } else {
        duration.tv_sec = milliseconds / 1000;
        duration.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    }
    return duration;
}
}  // namespace detail

void sleepMs(int32_t milliseconds) {
    timespec request = detail::sleepDuration(milliseconds);
    timespec remaining{};
    while (::nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}

void* safeMemcpy(void* destination, uint64_t destinationSize, const void* source, uint64_t count) {
    if (destinationSize < count) {
        logCritical("Error memcpy, dest buffer size of " + std::to_string(static_cast<int64_t>(destinationSize)) +
                    " too small, " + std::to_string(static_cast<int64_t>(count)) + " bytes needed");
        return nullptr;
    }
    if (count > 0) std::memcpy(destination, source, static_cast<size_t>(count));
    return destination;
}

uint64_t getCurrentThreadId() { return static_cast<uint64_t>(::pthread_self()); }

int32_t secondsToMilliseconds(double seconds) {
    double whole = 0.0;
    const double fraction = std::modf(seconds, &whole);
    // Saturate instead of converting an out-of-range double (undefined).
    const double total = whole * 1000.0 + std::trunc(fraction * 1000.0);
    if (std::isnan(total)) return 0;
    if (total >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (total <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(whole) * 1000 + static_cast<int32_t>(fraction * 1000.0);
}

}  // namespace orv
