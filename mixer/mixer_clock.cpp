#include "mixer/mixer_clock.h"

#include <SDL.h>

#include <atomic>
#include <memory>

#include "mixer/mixer_settings.h"
#include "mixer/monotonic_time.h"
#include "mixer/note_voices.h"
#include "mixer/silent_output.h"
#include "mixer/speaker_placement.h"

namespace {

// How long startMixerClock waits for the device's first buffer.
constexpr std::int64_t kFirstBufferMicros = 1000000;

// Replaced only by startMixerClock, while no player runs and the old mixer is closed.
std::unique_ptr<StreamClock> activeClock =
    std::make_unique<StreamClock>(kDefaultMixerRate, kMixerBufferFrames);
std::int64_t framesMixed = 0;  // the mixer thread's alone
int bytesPerFrame = 4;
std::atomic<std::int64_t> late{0};

// Run by the mixer after the channels of each buffer are mixed, under the audio lock.
void countMixedFrames(int, void*, int bytes, void*) {
    framesMixed += bytes / bytesPerFrame;
    activeClock->bufferMixed(framesMixed, monotonicMicros());
}

}  // namespace

bool startMixerClock() {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&rate, &format, &channels) == 0) {
        SDL_SetError("the mixer is not open");
        return false;
    }
    // Under the audio lock, so no buffer is counted on the way; the effect of an earlier start on
    // the same mixer goes first, so that no buffer is counted twice.
    SDL_LockAudio();
    Mix_UnregisterEffect(MIX_CHANNEL_POST, countMixedFrames);
    bytesPerFrame = channels * int((format & 0xff) / 8);  // a format's low byte holds its bits
    framesMixed = 0;
    activeClock = std::make_unique<StreamClock>(rate, kMixerBufferFrames);
    const bool registered =
        startSilentOutputPacer(rate, bytesPerFrame) &&
        Mix_RegisterEffect(MIX_CHANNEL_POST, countMixedFrames, nullptr, nullptr) != 0;
    SDL_UnlockAudio();
    if (!registered) return false;
    // A clock is only of use once the device mixes: it maps nothing before its first buffer.
    const std::int64_t giveUp = monotonicMicros() + kFirstBufferMicros;
    while (activeClock->mixedFrames() == 0) {
        if (monotonicMicros() > giveUp) {
            Mix_UnregisterEffect(MIX_CHANNEL_POST, countMixedFrames);
            SDL_SetError("the mixer mixed no buffer within a second");
            return false;
        }
        SDL_Delay(1);
    }
    return true;
}

StreamClock& mixerClock() { return *activeClock; }

void restartMixerClockCount() {
    framesMixed = 0;
    // A stream that goes back re-anchors the mapping, as after the mixer was reopened.
    activeClock->bufferMixed(0, monotonicMicros());
}

ChunkStart startChunk(const Mix_Chunk& sound, std::int64_t frame, short angle,
                      unsigned char distance, int song) {
    // With the audio lock held across the look at the stream and the start, no buffer is mixed in
    // between, so the frames mixed are exactly where the next buffer begins and a short sample
    // cannot end and hand its voice to another player's note. SDL's audio lock is recursive, so
    // it nests on the mixer's thread.
    SDL_LockAudio();
    int lead = 0;
    if (frame != kNextBuffer) {
        const std::int64_t ahead = frame - activeClock->mixedFrames();
        if (ahead < 0) ++late;
        // Made in the buffer that holds the frame, a start is never much ahead: the bound only
        // keeps the count of frames within an int.
        lead = ahead < 0 ? 0 : int(std::min<std::int64_t>(ahead, kStartLatencyFrames));
    }
    // The sound rings from the frame its delay ends on up to endFrame.
    ChunkStart start;
    start.firstFrame = activeClock->mixedFrames() + lead;
    start.frames = std::int64_t(sound.alen) / bytesPerFrame;
    NoteVoices& voices = mixerVoices();
    if (voices.ringingAt(start.firstFrame) >= kSoundsAtOnce) {
        start.refusal = NoteRefusal::kNoFreeChannel;
    } else {
        // As many voices as the mixer has channels: a test may give it fewer.
        voices.limit(Mix_AllocateChannels(-1));
        VoiceStart voice;
        voice.sound = &sound;
        voice.placement = placementFor(angle, distance);
        voice.delayFrames = lead;
        voice.song = song;
        voice.endFrame = start.firstFrame + start.frames;
        start.channel = voices.start(voice);
        if (start.channel == -1) start.refusal = NoteRefusal::kNoFreeChannel;
    }
    SDL_UnlockAudio();
    return start;
}

std::int64_t lateStarts() { return late.load(); }
