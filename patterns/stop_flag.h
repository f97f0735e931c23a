// The stop flag of the whole program: set once by the driver when playing must end, and read
// without a lock by the players and by every pattern as it plays, so each returns soon.
#pragma once

#include <atomic>

extern std::atomic<bool> stopAllThread;
