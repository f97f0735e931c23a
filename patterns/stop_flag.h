// The stop flag of the whole program: set once by the driver when playing must end, and polled by
// the players and by every pattern as it plays, so each returns soon (threads:
// driver/scene.h).
#pragma once

#include <atomic>

extern std::atomic<bool> stopAllThread;

// Set when the program ends while a reload still builds a scene on its own thread: the notes not
// loaded yet fail at once, so the reload ends without decoding the rest.
extern std::atomic<bool> loadingAbandoned;
