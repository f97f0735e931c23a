/*
 * Defines the two program-wide flags that threads poll.
 */
#include "patterns/stop_flag.h"

// Constant-initialized, so false before any dynamic initializer runs.
std::atomic<bool> stopAllThread{false};
std::atomic<bool> loadingAbandoned{false};
