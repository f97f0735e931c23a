// A decoded sound as the mixer takes it: a chunk over the samples where the loader keeps them.
#pragma once

#include <SDL_mixer.h>

#include <cstdint>
#include <vector>

// A chunk over the samples of *samples (interleaved 16-bit, the open mixer's channels a frame), so
// that nothing is moved; null with SDL's error when it cannot be made. Made by the mixer when it
// is open, by hand when not (for a scene read without a device, whose chunks only count their
// bytes). The samples stay *samples' own: free the chunk (Mix_FreeChunk) before them.
Mix_Chunk* chunkOverSamples(std::vector<std::int16_t>* samples);
