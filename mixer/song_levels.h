// The level of each song as the mix is steered (mix_commands.h): its gain, and whether it sounds
// (muted, or silenced by another's solo) or is stopped. Both decide on the mixer's thread: a
// note of a song that is silent or stopped on its first frame does not start (it takes no voice
// and is not refused), and every note that starts carries its song's level on every sample, as
// the engine mixes it after placing it on the speakers (note_voices.h), so a song's ringing notes
// follow its level too. At unity a note is left as it is, to the bit.
//
// Songs are known by their number in the scene, from 0, up to steeredSongs() of them; a later one
// always sounds at its own level.
//
// Threads: enableSongLevels while no note starts (before the mix, or under the audio lock);
// the rest on the mixer's thread, which they never make wait or allocate.
#pragma once

#include <cstdint>

#include "mixer/mix_commands.h"

// The songs steered at least and at most, whatever the players' bound: each costs a few hundred
// bytes whether it is steered or not.
constexpr int kLeastSteeredSongs = 4096;
constexpr int kMostSteeredSongs = 65536;

// Notes from now on carry their song's level (or, false, are left as they always were); songs
// steered: the most players the scene may have, within the two bounds.
void enableSongLevels(bool enabled, int songs = kLeastSteeredSongs);
// The songs that may be steered.
int steeredSongs();
bool songLevelsEnabled();

// Forgets every song's level and state: all sound at unity again.
void resetSongLevels();

// Carries out one song command from frame on (the start of the buffer to be mixed or later).
void steerSong(const MixCommand& command, std::int64_t frame);

// The buffer about to be mixed begins on frame.
void beginSongLevelsBuffer(std::int64_t frame);

// False when a note of song whose first frame is frame must not start.
bool songStartsNotes(int song, std::int64_t frame);

// Gives count frames of a note of song (channels samples each), the first on stream frame
// firstFrame, the song's level (the voices' SongLevelling).
void levelSongSamples(int song, std::int16_t* samples, int count, int channels,
                      std::int64_t firstFrame);
