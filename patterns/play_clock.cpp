#include "patterns/play_clock.h"

#include <time.h>

#include <cerrno>

#include "sound/simple_sound.h"

namespace {

std::uint64_t monotonicNowMicros() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::uint64_t(now.tv_sec) * 1000000 + std::uint64_t(now.tv_nsec) / 1000;
}

// Sleeps to the deadline itself rather than for the time left, so the sleep never ends early and
// a wake-up late by the scheduler is the only error.
void sleepUntil(std::uint64_t deadlineMicros) {
    timespec deadline;
    deadline.tv_sec = time_t(deadlineMicros / 1000000);
    deadline.tv_nsec = long(deadlineMicros % 1000000) * 1000;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

bool playAtOnce(SimpleSound* sound, const NoteStart&) { return sound->play(); }

void startedAlready() {}

void nothingToDo(std::uint64_t) {}

PlayClock activeClock = {monotonicNowMicros, sleepUntil, playAtOnce, startedAlready, nothingToDo};

}  // namespace

PlayClock livePlayClock() {
    return PlayClock{monotonicNowMicros, sleepUntil, playAtOnce, startedAlready, nothingToDo};
}

void setPlayClock(const PlayClock& clock) { activeClock = clock; }

const PlayClock& playClock() { return activeClock; }
