// What share of a song's notes each sound should have, as its tree's weights give it: the notes a
// pass makes of each sound, on average over the weighted choices' draws, over all the notes a pass
// makes. A report sets the shares heard against these, so an author sees whether a choice of
// 3 : 1 came out as three to one. Reads the grown tree only; any thread while nothing changes it.
#pragma once

#include <map>
#include <string>

class Song;

// The shares (0 to 1, summing to 1) by the sounds' file names as the playlist names them; empty
// for a song without a weighted choice (its shares are what it plays) or without a note.
std::map<std::string, double> weightedSoundShares(const Song& song);
