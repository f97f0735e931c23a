#include "patterns/rest_clock.h"

#include <SDL.h>

#include <chrono>

#include "patterns/stop_flag.h"

namespace {

constexpr std::uint64_t kSliceMicros = 500 * 1000;
constexpr std::uint32_t kSliceMs = 500;
// Falling further behind than this means the machine stalled; catching up would play the missed
// rests as a burst of notes, so the song picks up its beat from now instead.
constexpr std::uint64_t kMaxLagMicros = 1000 * 1000;

std::uint64_t steadyNowMicros() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void sdlDelay(std::uint32_t ms) { SDL_Delay(ms); }

RestClock activeClock = {steadyNowMicros, sdlDelay};

thread_local bool logicalStarted = false;
thread_local std::uint64_t logicalMicros = 0;

// Advances the logical time by one slice and waits what is left until it, rounded to the nearest
// millisecond so that waking early and waking late balance out.
void waitSlice(std::uint64_t sliceMicros) {
    const std::uint64_t now = activeClock.nowMicros();
    if (now > logicalMicros + kMaxLagMicros) logicalMicros = now;
    logicalMicros += sliceMicros;
    std::uint64_t leftMicros = logicalMicros > now ? logicalMicros - now : 0;
    activeClock.delayMs(static_cast<std::uint32_t>((leftMicros + 500) / 1000));
}

}  // namespace

RestClock defaultRestClock() { return RestClock{steadyNowMicros, sdlDelay}; }

void setRestClock(const RestClock& clock) { activeClock = clock; }

std::uint64_t restClockNowMicros() { return activeClock.nowMicros(); }

void startLogicalTime() {
    logicalMicros = activeClock.nowMicros();
    logicalStarted = true;
}

void waitLogical(std::uint32_t ms) {
    if (!logicalStarted) startLogicalTime();
    const std::uint32_t fullSlices = ms / kSliceMs;
    const std::uint32_t remainderMs = ms % kSliceMs;
    for (std::uint32_t i = 0; i < fullSlices; ++i) {
        if (stopAllThread) return;
        waitSlice(kSliceMicros);
    }
    // Not preceded by a look at the stop flag: a stop ends a rest within one slice plus this.
    waitSlice(static_cast<std::uint64_t>(remainderMs) * 1000);
}

std::uint64_t logicalTimeMicros() { return logicalMicros; }
