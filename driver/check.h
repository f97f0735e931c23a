// --check: what a successful start-up built, summarised on standard output, so a scene can be
// checked on any machine (and in its own CI) without playing it.
#pragma once

#include <list>

class Song;

// Prints the summary of songs (as start-up built them, in playlist order): a line of totals
// (songs, sub-patterns, sounds and the bytes they decoded into at the mixer's rate), one line
// per song with its loop count and sub-patterns, and the endless songs.
void printCheckSummary(const std::list<Song*>& songs);
