/*
 * Converts between microseconds and the timespec that the monotonic clock's calls take.
 */
#include "mixer/monotonic_time.h"

#include <time.h>

#include <cerrno>

std::int64_t monotonicMicros() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void sleepUntilMonotonic(std::int64_t micros) {
    timespec deadline;
    deadline.tv_sec = time_t(micros / 1000000);
    deadline.tv_nsec = long(micros % 1000000) * 1000;
    // A signal can cut the sleep short; the deadline is absolute, so repeating adds no time.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}
