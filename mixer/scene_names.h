// The names scene events speak of (sounds as the playlist names them, songs by their place in
// the playlist), kept as small numbers, so that a record made on the mixer's thread carries a
// number instead of a text whose owner a reload may free before the record is read. A name is
// given its number once and kept for the rest of the run: the names a run meets are the sounds
// and songs of its playlists, few enough to keep.
//
// Threads: any, except the mixer's, which only copies the numbers; a short lock
// of the table's own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The number of name; the same number for the same bytes. 0 is the empty name.
std::uint32_t sceneName(std::string_view name);
// The name of number; empty for a number never given.
std::string sceneNameText(std::uint32_t number);

// Names the song at position in the playlist (from 0) for the events that give its position.
void nameSceneSong(int position, std::string_view name);
// The name of the song at position; empty when never named.
std::string sceneSongName(int position);
