#include "patterns/play_clock.h"

#include "mixer/monotonic_time.h"
#include "sound/simple_sound.h"

namespace {

std::uint64_t monotonicNowMicros() { return std::uint64_t(monotonicMicros()); }

void sleepUntil(std::uint64_t deadlineMicros) { sleepUntilMonotonic(std::int64_t(deadlineMicros)); }

bool playAtOnce(SimpleSound* sound, const NoteStart&) { return sound->play(); }

void startedAlready() {}

void nothingToDo(std::uint64_t) {}

PlayClock activeClock = {monotonicNowMicros, sleepUntil,  playAtOnce,
                         startedAlready,     nothingToDo, recordSceneEvent};

}  // namespace

PlayClock livePlayClock() {
    return PlayClock{monotonicNowMicros, sleepUntil,  playAtOnce,
                     startedAlready,     nothingToDo, recordSceneEvent};
}

void setPlayClock(const PlayClock& clock) { activeClock = clock; }

const PlayClock& playClock() { return activeClock; }
