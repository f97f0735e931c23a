#include "mixer/mixer_engine.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstddef>

#include "mixer/mixer_clock.h"
#include "mixer/note_voices.h"
#include "mixer/scheduled_starts.h"
#include "mixer/song_levels.h"

namespace {

// Starts that may wait at once before the queue grows: the starts of some buffers of a dense
// scene, since each is handed over at most a few buffers ahead.
constexpr std::size_t kReservedStarts = 4096;

// Written under the audio lock, read by the hook: the mixer's thread runs under that lock.
BufferWork bufferWork = nullptr;
void* bufferWorkContext = nullptr;
int frameBytes = 4;
int outputChannels = 2;

// The music hook, on the mixer's thread (its rules: mixer_engine.h): the starts due, then every
// note sounding, mixed into the buffer.
void beginBuffer(void*, Uint8* stream, int bytes) {
    if (bufferWork == nullptr || bufferWork(bufferWorkContext, bytes / frameBytes))
        startDueChunks(nullptr, stream, bytes);
    mixerVoices().mix(reinterpret_cast<std::int16_t*>(stream), bytes / frameBytes, outputChannels,
                      mixerClock().mixedFrames(), songLevelsEnabled() ? levelSongSamples : nullptr);
}

}  // namespace

bool startMixerEngine() {
    int channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(nullptr, &format, &channels) == 0) {
        SDL_SetError("the mixer is not open");
        return false;
    }
    // Frames of an earlier stream mean nothing on the new clock. The hook goes in even when the
    // clock does not start: a render's starts are made by it all the same.
    SDL_LockAudio();
    dropScheduledStarts(nullptr, nullptr);
    reserveScheduledStarts(kReservedStarts);
    mixerVoices().halt(nullptr);  // made here, not by the first start on the mixer's thread
    frameBytes = channels * int((format & 0xff) / 8);  // a format's low byte holds its bits
    outputChannels = channels;
    bufferWork = nullptr;
    bufferWorkContext = nullptr;
    Mix_HookMusic(beginBuffer, nullptr);
    SDL_UnlockAudio();
    return startMixerClock();
}

void setBufferWork(BufferWork work, void* context) {
    SDL_LockAudio();
    bufferWork = work;
    bufferWorkContext = context;
    SDL_UnlockAudio();
}

void dropQueuedStarts() {
    SDL_LockAudio();
    dropScheduledStarts(nullptr, nullptr);
    SDL_UnlockAudio();
}
