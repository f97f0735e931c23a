#include "patterns/play_clock.h"

#include <SDL.h>

#include <chrono>

#include "sound/simple_sound.h"

namespace {

std::uint64_t steadyNowMicros() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// Sleeps what is left, rounded to the nearest millisecond so that waking early and waking late
// balance out over many rests.
void sleepUntil(std::uint64_t deadlineMicros) {
    const std::uint64_t now = steadyNowMicros();
    if (deadlineMicros <= now) return;
    SDL_Delay(static_cast<std::uint32_t>((deadlineMicros - now + 500) / 1000));
}

bool playAtOnce(SimpleSound* sound, const NoteStart&) { return sound->play(); }

PlayClock activeClock = {steadyNowMicros, sleepUntil, playAtOnce};

}  // namespace

PlayClock livePlayClock() { return PlayClock{steadyNowMicros, sleepUntil, playAtOnce}; }

void setPlayClock(const PlayClock& clock) { activeClock = clock; }

const PlayClock& playClock() { return activeClock; }
