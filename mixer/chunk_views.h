// How far ahead notes are handed to the mixer, and how a decoded sound is kept for it: every
// decoded sound keeps kLeadSilenceFrames frames of silence in memory right before its first frame
// (the loader's promise), which a start a buffer early may begin in, and a chunk over the frames
// after it.
#pragma once

#include <SDL_mixer.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mixer/mixer_settings.h"

// How far ahead of the mix a note is scheduled: every start aims at its song's logical time plus
// this, so it reaches the mixer's queue (scheduled_starts.h) before the buffer that holds its
// first frame is mixed. A player wakes when the stream has mixed up to its logical time, at most a
// buffer before the mixer takes the next one; two buffers leave a whole buffer (23 ms at
// 22050 Hz) for waking late.
constexpr int kStartLatencyBuffers = 2;
constexpr int kStartLatencyFrames = kStartLatencyBuffers * kMixerBufferFrames;
// The silence kept before every sound: one buffer. The mixer's thread makes each start at the
// start of the buffer that holds its frame, so a view begins less than a buffer before its sound,
// however early the start was handed over.
constexpr int kLeadSilenceFrames = kMixerBufferFrames;
static_assert(kLeadSilenceFrames <= kMixerBufferFrames,
              "the starts of a buffer would fall on more frames than the mixer has channels for");

// The samples (interleaved 16-bit, channels per frame) of the lead silence.
inline std::size_t leadSilenceSamples(int channels) {
    return std::size_t(kLeadSilenceFrames) * std::size_t(channels);
}
// A chunk over the samples of *samples after its lead silence, which the caller put there first
// (leadSilenceSamples zeros, then the sound), so that nothing is moved; null with SDL's error when
// it cannot be made. Made by the mixer when it is open, by hand when not (for a scene read without
// a device, whose chunks only count their bytes). The samples stay *samples' own: free the chunk
// (Mix_FreeChunk) before them.
Mix_Chunk* chunkAfterSilence(std::vector<std::int16_t>* samples, int channels);
