#include "mixer/mixer_engine.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "mixer/mixer_clock.h"
#include "mixer/scheduled_starts.h"

bool startMixerEngine() {
    // Frames of an earlier stream mean nothing on the new clock.
    SDL_LockAudio();
    dropScheduledStarts(nullptr, nullptr);
    SDL_UnlockAudio();
    if (!startMixerClock()) return false;
    Mix_HookMusic(startDueChunks, nullptr);
    return true;
}
