// The notes the engine mixes itself. SDL_mixer's music hook runs first in every buffer; the
// engine mixes there every note that sounds, each on a voice, in the order of the voices, as
// SDL_mixer would have mixed them on its channels: its samples copied, placed on the speakers
// (speaker_placement.h), given their song's level (song_levels.h), scaled by the chunk's volume,
// then added to the stream with the mixer's clipping. So the mix is SDL_mixer's, to the bit, but
// the mixer's thread allocates nothing (SDL_mixer copies a channel's buffer into memory it
// allocates whenever an effect is on it, and registers effects in allocated records), and a
// note that begins inside a buffer is mixed from its first frame, not through silence before it.
//
// A voice is taken when its note starts, the lowest one free as SDL_mixer takes its lowest free
// channel, and as many voices as the mixer has channels may sound; it is free again once the
// buffer its sound ends in is mixed, or when it is halted. The pool also counts the notes that
// ring, on frames: each start notes the stream frame after its sound's last.
//
// Thread safety: none of its own. Every call runs under the audio lock (SDL_LockAudio); the
// mixer's thread runs mix under it (its rules: mixer_engine.h).
#pragma once

#include <SDL_mixer.h>

#include <array>
#include <cstdint>

#include "mixer/mixer_settings.h"
#include "mixer/speaker_placement.h"

// What a voice needs to start: the sound (its samples, volume and length), the placement, the
// frames of the next buffer before its first frame, its song (-1: none steered) and the stream
// frame it rings until.
struct VoiceStart {
    const Mix_Chunk* sound = nullptr;
    NotePlacement placement;
    int delayFrames = 0;
    int song = -1;
    std::int64_t endFrame = 0;
};

// Gives count frames of song's note, the first on stream frame firstFrame, the song's level.
using SongLevelling = void (*)(int song, std::int16_t* samples, int count, int channels,
                               std::int64_t firstFrame);

class NoteVoices {
public:
    // The voice the note sounds on, or -1 when every voice the mixer has channels for sounds.
    // A sound without frames takes none and ends at once (0 is answered, as a channel's number).
    int start(const VoiceStart& start);
    // Mixes frames frames (channels samples each) of every voice into stream, the buffer's first
    // frame being stream frame bufferStart, and frees the voices whose sound has ended.
    void mix(std::int16_t* stream, int frames, int channels, std::int64_t bufferStart,
             SongLevelling levelling);
    // The notes still ringing at stream frame frame.
    int ringingAt(std::int64_t frame) const;
    // Halts every voice playing sound; every one for null.
    void halt(const Mix_Chunk* sound);
    // The voices sounding.
    int sounding() const { return activeCount; }
    // True while a voice plays sound.
    bool plays(const Mix_Chunk* sound) const;
    // At most this many voices sound at once (the mixer's channels), up to kMixerChannels.
    void limit(int voices);

private:
    struct Voice {
        const Mix_Chunk* sound = nullptr;  // null: free
        const std::int16_t* next = nullptr;
        std::int64_t framesLeft = 0;
        int delayFrames = 0;
        int song = -1;
        int volume = MIX_MAX_VOLUME;
        std::int64_t endFrame = 0;
        NotePlacement placement;
    };
    void mixVoice(Voice& voice, std::int16_t* stream, int frames, int channels,
                  std::int64_t bufferStart, SongLevelling levelling);
    void release(int activeIndex);

    std::array<Voice, kMixerChannels> voices;
    // The voices sounding, in the order of their numbers, which is the order they are mixed in.
    std::array<std::uint16_t, kMixerChannels> active{};
    int activeCount = 0;
    int voiceLimit = kMixerChannels;
    // A voice is mixed in slices of this many samples, copied out of its sound to be placed.
    std::array<std::int16_t, 1024 * kMaxOutputChannels> slice{};
};

// The open mixer's voices.
NoteVoices& mixerVoices();
