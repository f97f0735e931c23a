// The names scene events speak of (sounds as the playlist names them, songs by their place in
// the playlist), kept as small numbers, so that a record made on the mixer's thread carries a
// number instead of a text whose owner a reload may free before the record is read. A name is
// given its number once and kept for the rest of the run: the names a run meets are the sounds
// and songs of its playlists, few enough to keep. The texts of commands carried out are not: a
// fader sends a new level every moment for months, so each is kept only until many later ones
// have come (kPassingNames), long after any reader has read its record.
//
// Threads: any, except the mixer's, which only copies the numbers; a short lock
// of the table's own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The number of name; the same number for the same bytes. 0 is the empty name.
std::uint32_t sceneName(std::string_view name);
// The name of number; empty for a number never given, or a passing one since forgotten.
std::string sceneNameText(std::uint32_t number);

// The passing names kept at once.
constexpr std::uint32_t kPassingNames = 4096;
// A number for text, which is kept until kPassingNames later passing names have been given.
std::uint32_t passingSceneName(std::string_view text);

// Names the song at position in the playlist (from 0) for the events that give its position.
void nameSceneSong(int position, std::string_view name);
// The name of the song at position; empty when never named.
std::string sceneSongName(int position);
