/*
 * Builds the chunk through SDL_mixer or by hand, depending on whether the mixer is open.
 */
#include "mixer/sample_chunk.h"

#include <SDL.h>

Mix_Chunk* chunkOverSamples(std::vector<std::int16_t>* samples) {
    Uint8* const begin = reinterpret_cast<Uint8*>(samples->data());
    const Uint32 bytes = Uint32(samples->size() * sizeof(std::int16_t));
    // Mix_QuerySpec answers 0 while no device is open, and Mix_QuickLoad_RAW would then fail.
    if (Mix_QuerySpec(nullptr, nullptr, nullptr) != 0) return Mix_QuickLoad_RAW(begin, bytes);
    // What Mix_QuickLoad_RAW makes, which Mix_FreeChunk frees alike: a chunk owning no samples.
    Mix_Chunk* chunk = static_cast<Mix_Chunk*>(SDL_malloc(sizeof(Mix_Chunk)));
    if (chunk == nullptr) {
        SDL_OutOfMemory();
        return nullptr;
    }
    // Zero makes Mix_FreeChunk leave abuf alone.
    chunk->allocated = 0;
    chunk->abuf = begin;
    chunk->alen = bytes;
    chunk->volume = MIX_MAX_VOLUME;
    return chunk;
}
