#include "mixer/mix_level.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cmath>
#include <cstring>

#include "mixer/level_ramp.h"
#include "mixer/main_thread_wake.h"

namespace {

// Set by startMixLevel while no effect runs, then steered and read by the mixer's thread.
SteeredLevel gain;
std::int64_t fadeInLength = 0;
std::int64_t fadeOutLength = 0;
int channels = 2;
bool registered = false;

// The requests of other threads, taken by the effect at the start of a buffer.
std::atomic<bool> fadeInAsked{false};
std::atomic<bool> fadeOutAsked{false};
std::atomic<std::int64_t> fadeOutOffset{0};
std::atomic<std::int64_t> fadeOutLengthAsked{-1};  // -1: the length started with
std::atomic<bool> fadeOutDone{false};

// The mixer thread's alone: frames since the effect was registered, and where the fades begin
// (fadeOutBegun: a fade out is placed, which may lie ahead still).
std::int64_t framesSeen = 0;
bool fadeInBegun = false;
std::int64_t fadeInStart = 0;
bool fadeOutBegun = false;
std::int64_t fadeOutStart = 0;

// The fade in's share of the level at frame.
double fadeInAt(std::int64_t frame) {
    if (fadeInLength == 0) return 1;
    if (!fadeInBegun) return 0;
    const std::int64_t into = frame - fadeInStart;
    if (into >= fadeInLength) return 1;
    return fadeInCurve(double(into) / double(fadeInLength));
}

// The fade out's share: its first frame is a step down already and its last is silent, so the
// mix reaches silence within the fade's length.
double fadeOutAt(std::int64_t frame) {
    if (!fadeOutBegun || frame < fadeOutStart) return 1;
    const std::int64_t into = frame - fadeOutStart + 1;
    if (into >= fadeOutLength) return 0;
    return fadeInCurve(1 - double(into) / double(fadeOutLength));
}

Sint16 scaled(Sint16 sample, double level) {
    const double value = std::floor(double(sample) * level + 0.5);
    if (value > 32767) return 32767;
    if (value < -32768) return -32768;
    return Sint16(value);
}

void levelMixedBuffer(int, void* stream, int bytes, void*) {
    if (fadeInAsked.load(std::memory_order_acquire) && !fadeInBegun) {
        fadeInBegun = true;
        fadeInStart = framesSeen;
    }
    if (fadeOutAsked.exchange(false, std::memory_order_acq_rel)) {
        const std::int64_t length = fadeOutLengthAsked.load(std::memory_order_relaxed);
        if (length >= 0 && !fadeOutBegun) fadeOutLength = length;
        const std::int64_t start = framesSeen + fadeOutOffset.load(std::memory_order_relaxed);
        if (!fadeOutBegun || start < fadeOutStart) fadeOutStart = start;
        fadeOutBegun = true;
    }
    Sint16* samples = static_cast<Sint16*>(stream);
    const std::int64_t frames = bytes / int(sizeof(Sint16)) / channels;
    const std::int64_t first = framesSeen;
    const std::int64_t last = first + frames - 1;
    framesSeen += frames;

    const bool fadingIn = fadeInLength != 0 && (!fadeInBegun || first < fadeInStart + fadeInLength);
    const bool fadingOut = fadeOutBegun && last >= fadeOutStart;
    if (fadingOut && last >= fadeOutStart + fadeOutLength - 1 &&
        !fadeOutDone.exchange(true, std::memory_order_acq_rel)) {
        wakeMainThread();  // the driver shuts down once the fade has reached silence
    }
    double steadyGain = 0;
    const bool unity = gain.steadyFrom(first, &steadyGain) && steadyGain == 1;
    if (!fadingIn && !fadingOut && unity) return;
    if (fadingOut && fadeOutAt(first) == 0) {
        std::memset(stream, 0, std::size_t(bytes));
        return;
    }
    for (std::int64_t i = 0; i < frames; ++i) {
        const std::int64_t frame = first + i;
        const double level = gain.at(frame) * fadeInAt(frame) * fadeOutAt(frame);
        Sint16* sample = samples + i * channels;
        for (int c = 0; c < channels; ++c) sample[c] = scaled(sample[c], level);
    }
}

}  // namespace

double gainFactor(double gainDb) { return std::pow(10.0, gainDb / 20); }

double fadeInCurve(double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    return (1 - std::cos(M_PI * x)) / 2;
}

bool startMixLevel(const MixLevel& level) {
    stopMixLevel();
    int rate = 0;
    Uint16 format = 0;
    int outputChannels = 0;
    if (Mix_QuerySpec(&rate, &format, &outputChannels) == 0) {
        SDL_SetError("the mixer is not open");
        return false;
    }
    fadeInAsked = false;
    fadeOutAsked = false;
    fadeOutOffset = 0;
    fadeOutLengthAsked = -1;
    fadeOutDone = false;
    if (level.gainDb == 0 && level.fadeInFrames == 0 && level.fadeOutFrames == 0 &&
        !level.steered) {
        return true;
    }
    SDL_LockAudio();
    gain = SteeredLevel();
    gain.moveTo(0, gainFactor(level.gainDb), 0);
    fadeInLength = std::int64_t(level.fadeInFrames);
    fadeOutLength = std::int64_t(level.fadeOutFrames);
    channels = outputChannels;
    framesSeen = 0;
    fadeInBegun = false;
    fadeOutBegun = false;
    registered = Mix_RegisterEffect(MIX_CHANNEL_POST, levelMixedBuffer, nullptr, nullptr) != 0;
    SDL_UnlockAudio();
    return registered;
}

void stopMixLevel() {
    if (!registered) return;
    // Closing the mixer unregisters every effect already, which this then finds undone.
    if (Mix_QuerySpec(nullptr, nullptr, nullptr) != 0) {
        Mix_UnregisterEffect(MIX_CHANNEL_POST, levelMixedBuffer);
    }
    registered = false;
}

void steerMixGain(double factor, std::int64_t offsetFrames, std::int64_t rampFrames) {
    // framesSeen is where the buffer about to be mixed begins: the effect runs after the hook.
    if (registered) gain.moveTo(framesSeen + offsetFrames, factor, rampFrames);
}

void beginFadeIn() { fadeInAsked.store(true, std::memory_order_release); }

void beginFadeOut(std::int64_t startFrame) {
    fadeOutOffset.store(startFrame, std::memory_order_relaxed);
    fadeOutAsked.store(true, std::memory_order_release);
}

void beginFadeOutOver(std::int64_t frames) {
    fadeOutLengthAsked.store(frames, std::memory_order_relaxed);
    beginFadeOut();
}

bool fadeOutEnded() { return fadeOutDone.load(std::memory_order_acquire); }
