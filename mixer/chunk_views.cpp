/*
 * Lends out chunk records, so that one sound can play on several channels at once, each start with
 * its own lead of silence. spareView fills a free record, started ties it to a channel, and from
 * then on the mixer is asked whether that channel still plays that record, so no one has to report
 * a note's end. Records point into the sound's samples, so haltViewsOf must come before those are
 * freed.
 */
#include "mixer/chunk_views.h"

#include <SDL.h>

#include "mixer/mixer_settings.h"

namespace {

Mix_Chunk* mixerChannelChunk(int channel) {
    // A closed mixer has no channels to look at (and its channel table is gone).
    if (Mix_QuerySpec(nullptr, nullptr, nullptr) == 0) return nullptr;
    // Mix_GetChunk can still answer with the last chunk after a channel stops, so Mix_Playing is
    // asked first.
    return Mix_Playing(channel) != 0 ? Mix_GetChunk(channel) : nullptr;
}

void haltMixerChannel(int channel) { Mix_HaltChannel(channel); }

}  // namespace

Mix_Chunk* chunkAfterSilence(std::vector<std::int16_t>* samples, int channels) {
    const std::size_t lead = leadSilenceSamples(channels);
    // Points into the vector's storage, so the vector must not reallocate while the chunk is in
    // use.
    Uint8* const begin = reinterpret_cast<Uint8*>(samples->data() + lead);
    const Uint32 bytes = Uint32((samples->size() - lead) * sizeof(std::int16_t));
    if (Mix_QuerySpec(nullptr, nullptr, nullptr) != 0) return Mix_QuickLoad_RAW(begin, bytes);
    // What Mix_QuickLoad_RAW makes, which Mix_FreeChunk frees alike: a chunk owning no samples.
    Mix_Chunk* chunk = static_cast<Mix_Chunk*>(SDL_malloc(sizeof(Mix_Chunk)));
    if (chunk == nullptr) {
        SDL_OutOfMemory();
        return nullptr;
    }
    chunk->allocated = 0;
    chunk->abuf = begin;
    chunk->alen = bytes;
    chunk->volume = MIX_MAX_VOLUME;
    return chunk;
}

ChunkView viewBefore(const Mix_Chunk& sound, int leadFrames, int frameBytes) {
    // With 100 lead frames of 4 bytes, the view begins 400 bytes earlier and is 400 longer, so its
    // end stays put. The lead must not exceed the silence kept before the sound.
    const Uint32 leadBytes = Uint32(leadFrames) * Uint32(frameBytes);
    return ChunkView{sound.abuf - leadBytes, sound.alen + leadBytes};
}

ChunkRecordPool::ChunkRecordPool(int count, ChannelChunk channelChunk, HaltChannel haltChannel)
    : channelChunk(channelChunk), haltChannel(haltChannel), records(std::size_t(count)) {}

bool ChunkRecordPool::playing(const Record& record) const {
    // Comparing addresses frees a record as soon as its channel plays another chunk, even if that
    // channel is still busy.
    return record.channel >= 0 && channelChunk(record.channel) == &record.chunk;
}

Mix_Chunk* ChunkRecordPool::spareView(const Mix_Chunk& sound, int leadFrames, int frameBytes) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The search goes round from next: with 4 records and next at 3 it tries 3, 0, 1, 2. A
        // spare not yet started counts as free, and this puts off handing it out again.
        Record& record = records[(next + i) % records.size()];
        if (playing(record)) continue;
        const ChunkView view = viewBefore(sound, leadFrames, frameBytes);
        record.chunk.allocated = 0;  // the samples belong to the sound, never to a record
        record.chunk.abuf = view.begin;
        record.chunk.alen = view.bytes;
        record.chunk.volume = sound.volume;
        record.channel = -1;
        record.sound = &sound;
        lastSpare = (next + i) % records.size();
        next = (lastSpare + 1) % records.size();
        return &record.chunk;
    }
    return nullptr;
}

void ChunkRecordPool::started(Mix_Chunk* chunk, int channel, const Mix_Chunk* sound,
                              std::int64_t endFrame) {
    // The record started is almost always the spare just handed out; the search is for callers
    // that asked for spares they did not start.
    std::size_t index = lastSpare;
    if (index >= records.size() || &records[index].chunk != chunk) {
        index = 0;
        while (index < records.size() && &records[index].chunk != chunk) ++index;
        // A chunk that is no record of this pool is ignored.
        if (index == records.size()) return;
    }
    Record& record = records[index];
    record.channel = channel;
    record.sound = sound;
    record.endFrame = endFrame;
    for (std::size_t i = 0; i < ringingCount; ++i)
        if (ringing[i] == index) return;  // already counted, as an earlier note that has stopped
    if (ringingCount < ringing.size()) ringing[ringingCount++] = index;
}

int ChunkRecordPool::ringingAt(std::int64_t frame) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < ringingCount; ++i) {
        const Record& record = records[ringing[i]];
        // Compacts the list in place. A note ending at 200 is already gone when asked at 200, and
        // a dropped one returns only through started, so frame should not go backwards.
        if (record.endFrame > frame && playing(record)) ringing[kept++] = ringing[i];
    }
    ringingCount = kept;
    return int(kept);
}

void ChunkRecordPool::haltViewsOf(const Mix_Chunk* sound) {
    for (Record& record : records) {
        if (record.sound != sound) continue;
        if (playing(record)) haltChannel(record.channel);
        record.channel = -1;
        // Forgotten, so a later sound at the same address does not match an old record.
        record.sound = nullptr;
    }
}

int ChunkRecordPool::inUse() const {
    int count = 0;
    for (const Record& record : records)
        if (playing(record)) ++count;
    return count;
}

bool ChunkRecordPool::plays(const Mix_Chunk* sound) const {
    for (const Record& record : records)
        if (record.sound == sound && playing(record)) return true;
    return false;
}

ChunkRecordPool& mixerRecordPool() {
    // One record more than the channels, so a spare is left even when each channel plays one.
    static ChunkRecordPool pool(kMixerChannels + 1, mixerChannelChunk, haltMixerChannel);
    return pool;
}
