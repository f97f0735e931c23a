// The sounds a song's notes play, found by walking what the song owns: its root and its
// sub-patterns, each node once (alias references are the sub-patterns walked already).
#pragma once

#include <vector>

class SimpleSound;
class Song;

// In the order of the song's root first, then its sub-patterns, each depth first.
std::vector<const SimpleSound*> songSounds(const Song& song);

// True when a reload may keep old playing for new: the same statement, play parameters and
// samples, note for note.
bool sameSong(const Song& old, const Song& fresh);
