// The monotonic clock that rests and the stream's mapping count on, in microseconds, and a sleep
// until a moment on it. The sleep aims at the moment itself rather than the time left, so it never
// ends early and a wake-up late by the scheduler is its only error.
#pragma once

#include <cstdint>

std::int64_t monotonicMicros();
void sleepUntilMonotonic(std::int64_t micros);
