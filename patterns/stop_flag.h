// The stop flag of the whole program: set once by the driver when playing must end, and polled by
// the players and by every pattern as it plays, so each returns soon (threads:
// driver/program_state.h).
#pragma once

#include <atomic>

extern std::atomic<bool> stopAllThread;
