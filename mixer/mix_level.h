// The level of the whole mix: a gain in dB, a fade in from silence and a fade out to silence, each
// over a number of frames on a raised-cosine curve, (1 - cos(pi x)) / 2, which leaves and reaches
// its ends with no slope, so neither end clicks. An effect on the mixer's output (MIX_CHANNEL_POST)
// multiplies every sample of every frame by the level, rounding to the nearest and saturating as
// the mixer does, for any number of channels. SDL_mixer runs every post effect before the post-mix
// callback, so the capture of the mix (mix_capture.h) writes what is heard, fades included.
//
// A fade in and a fade out multiply each other, so a stop during the fade in falls from where the
// mix stands. Once a fade out has ended the mix stays silent and the main thread is woken
// (main_thread_wake.h); the mixer's thread never waits for anything.
//
// Threads: startMixLevel and stopMixLevel on the main thread; the effect and steerMixGain on the
// mixer's thread (its rules: mixer_engine.h); the rest on any thread.
#pragma once

#include <cstdint>

struct MixLevel {
    double gainDb = 0;
    std::uint64_t fadeInFrames = 0;   // 0: no fade in
    std::uint64_t fadeOutFrames = 0;  // 0: a fade out asked for silences the mix at once
    bool steered = false;             // the gain may be steered while the mix plays
};

// The factor of a gain in dB.
double gainFactor(double gainDb);

// The level of a fade in x of its way through (0 silent, 1 whole), on the curve above; a fade out
// follows it backwards.
double fadeInCurve(double x);

// Registers the level's effect on the open mixer, replacing an earlier one. With a fade in, the mix
// is silent until beginFadeIn. At 0 dB without fades, unless steered, nothing is registered and the
// mix is left as it is, to the bit (as it is at unity anyway). False, with SDL's error set, when
// the effect cannot be registered.
bool startMixLevel(const MixLevel& level);

// Unregisters the effect; the mix is left as it is again.
void stopMixLevel();

// The fade in begins on the first frame of the next buffer mixed. Under the audio lock, the buffer
// is the one after the lock is left.
void beginFadeIn();

// The fade out ends, silent, on its last frame fadeOutFrames - 1 after startFrame, counted from the
// first frame of the next buffer mixed (negative: it began that long before). A later call brings
// a fade out that has not begun forward, never back.
void beginFadeOut(std::int64_t startFrame = 0);

// A fade out from the next buffer on, over frames rather than the length started with (0: silent
// at once), unless one has begun already.
void beginFadeOutOver(std::int64_t frames);

// The mixer's thread, at the start of a buffer (mix_commands.h): from offsetFrames into it, the
// gain moves to factor over rampFrames (level_ramp.h), from where it stands. Nothing unless started
// steered.
void steerMixGain(double factor, std::int64_t offsetFrames, std::int64_t rampFrames);

// True once the fade out has reached silence.
bool fadeOutEnded();
