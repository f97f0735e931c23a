// A stop flag of a test's own: while an object of this class lives, the players and patterns that
// play on the thread that made it stop by its stopAllThread, as a player's thread stops by its
// scene's. The destructor leaves the thread with no stop flag; each object holds its own.
#pragma once

#include <atomic>

#include "patterns/song_time.h"

class ThreadStopFlag {
public:
    ThreadStopFlag() { useStopFlag(&stopAllThread); }
    ~ThreadStopFlag() { useStopFlag(nullptr); }
    ThreadStopFlag(const ThreadStopFlag&) = delete;
    ThreadStopFlag& operator=(const ThreadStopFlag&) = delete;

    std::atomic<bool> stopAllThread{false};
};
