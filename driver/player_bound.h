// The bound on the players of a scene: one thread per song is the design, so a playlist of a
// million songs would otherwise take every thread the machine allows, and other programs on it
// could not start. The songs past the bound do not start, at start-up and at a reload, and one
// line on standard error says how many.
#pragma once

#include <string>

// The songs a scene plays at once unless --max-players says otherwise, and the most it accepts.
constexpr int kDefaultPlayerBound = 4096;
constexpr int kMaxPlayerBound = 4194304;

// The line that says count songs did not start for bound; empty for none.
std::string playerBoundLine(int count, int bound);
