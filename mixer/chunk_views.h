// Starting a sound on a chosen frame of a mixer buffer. The mixer starts every chunk at the first
// frame of the next buffer it mixes; to have a sound begin k frames into that buffer, the mixer is
// handed a chunk record that views the same samples from k frames before their start. Every
// decoded sound therefore keeps kLeadSilenceFrames frames of silence in memory right before its
// first frame (the loader's promise), and a view never copies a sample.
//
// Records come from a pool that rotates over one record more than the mixer has channels, so
// that a spare is always there to hand to Mix_PlayChannelTimed(-1, ...): the mixer still chooses
// the channel, and still refuses a start when every channel plays, with its own words. A record is
// in use while its channel plays it and free again once the channel has ended or moved on to
// another chunk. The channels playing views of a sound are halted before its samples are freed.
//
// The pool also counts the notes that ring, on frames: a channel plays its record from the first
// frame of a buffer to the end of the buffer its sound ends in, so the channels in use say little
// about what is heard. Each start notes the stream frame after its sound's last, and a note rings
// until that frame or until its channel stops playing it (halted), whichever comes first.
//
// Thread safety: none of its own. Every call that looks at the mixer's channels runs under the
// audio lock (SDL_LockAudio), which also keeps the mixer from reading a record being filled; the
// mixer's thread makes its starts with it (its rules: mixer_engine.h).
#pragma once

#include <SDL_mixer.h>

#include <array>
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

// A view of sound that starts leadFrames frames (0 to the lead silence) before it: where it
// begins and how many bytes it spans.
struct ChunkView {
    Uint8* begin;
    Uint32 bytes;
};
ChunkView viewBefore(const Mix_Chunk& sound, int leadFrames, int frameBytes);

// A fixed pool of chunk records; they never move, since the mixer keeps pointers to them.
class ChunkRecordPool {
public:
    // What the mixer plays on channel: its chunk while it plays, null when it plays nothing.
    using ChannelChunk = Mix_Chunk* (*)(int channel);
    using HaltChannel = void (*)(int channel);

    // records: one more than the channels the mixer may play on at once.
    ChunkRecordPool(int records, ChannelChunk channelChunk, HaltChannel haltChannel);
    ChunkRecordPool(const ChunkRecordPool&) = delete;
    ChunkRecordPool& operator=(const ChunkRecordPool&) = delete;

    // The first free record from the one after the last handed out, filled as a view of sound
    // starting leadFrames frames before it; null when every record plays.
    Mix_Chunk* spareView(const Mix_Chunk& sound, int leadFrames, int frameBytes);
    // Notes that record, a view of sound, now plays on channel and rings until stream frame
    // endFrame (the frame after its sound's last). Counted only while fewer than kSoundsAtOnce
    // ring: a caller asks ringingAt first.
    void started(Mix_Chunk* record, int channel, const Mix_Chunk* sound, std::int64_t endFrame);
    // The notes still ringing at stream frame frame. Frames asked for never go back: the notes
    // that had ended by an earlier frame are forgotten.
    int ringingAt(std::int64_t frame);
    // Halts every channel still playing a view of sound, and frees those records.
    void haltViewsOf(const Mix_Chunk* sound);
    // The records whose channel still plays them.
    int inUse() const;
    // True while any channel plays a view of sound.
    bool plays(const Mix_Chunk* sound) const;

private:
    struct Record {
        Mix_Chunk chunk{};
        int channel = -1;                  // where it was last started; -1: never, or halted
        const Mix_Chunk* sound = nullptr;  // whose samples it views
        std::int64_t endFrame = 0;         // the stream frame after its sound's last
    };
    bool playing(const Record& record) const;

    const ChannelChunk channelChunk;
    const HaltChannel haltChannel;
    std::vector<Record> records;  // sized once, so the records never move
    std::size_t next = 0;         // where the search for a spare begins
    std::size_t lastSpare = 0;    // the record spareView handed out last
    // The records of the notes that may still ring, at most kSoundsAtOnce, in no order.
    std::array<std::size_t, kSoundsAtOnce> ringing{};
    std::size_t ringingCount = 0;
};

// The mixer's pool: kMixerChannels + 1 records over the open mixer's channels.
ChunkRecordPool& mixerRecordPool();
