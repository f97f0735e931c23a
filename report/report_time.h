// Times of a scene as a report writes them, from stream frames at a rate: the scene's clock
// (00:03:12.250, or 00:03:12 on the page's axis) and a length as the command line takes it
// (1h, 1h30m, 90s, 2.5s, 250ms), so a warning's "in 1h" reads as the --length that asked for it.
#pragma once

#include <cstdint>
#include <string>

// hh:mm:ss.mmm, the milliseconds rounded down; hours grow past 99 as needed.
std::string clockTime(std::uint64_t frames, int rate);
// hh:mm:ss, the seconds rounded down.
std::string clockSeconds(std::uint64_t frames, int rate);
// The length in the largest units that hold it exactly to the millisecond.
std::string lengthText(std::uint64_t frames, int rate);
