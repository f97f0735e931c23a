// Lengths of time as users write them, on the command line and in files: "90" or "90s" (seconds),
// "10m", "1h", "250ms", a decimal fraction ("1.5m"), and combinations from the largest unit down,
// each unit once ("1h30m", "2m15.5s"), at most kMaxDurationHours.
#pragma once

#include <cstdint>
#include <string>

constexpr std::uint64_t kMaxDurationHours = 100000;

// Reads text into *millis (rounded to the nearest millisecond); the length must be more than 0.
// False, leaving *millis alone, for anything else.
bool parseDuration(const std::string& text, std::uint64_t* millis);

// The same forms, where 0 is a length too: a moment counted from the start ("0s", "0m").
bool parseDurationOrZero(const std::string& text, std::uint64_t* millis);

// The frames in micros microseconds (or ms milliseconds) at rate, rounded to the nearest frame:
// how the mixer's clock, the fades and a replay's moments all turn time into frames. Logical time
// is summed in whole units and converted as a whole, so the rounding never accumulates: a rest of
// 100 ms is 2205 frames at 22050 Hz, and ten rests of 10 ms are 2205 frames too.
std::int64_t framesInMicros(std::uint64_t micros, int rate);
inline std::int64_t framesInMillis(std::uint64_t ms, int rate) {
    return framesInMicros(ms * 1000, rate);
}
