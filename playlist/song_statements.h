// Turning the cleaned playlist text into songs: the file is a list of statements "name=body", a
// body a parenthesised list of assignments "_main=...", "_param=..." or "subname=...". Each song
// is grown, positioned and given its loop count before the next statement is read.
#pragma once

#include <cstddef>
#include <list>
#include <string>

#include "patterns/song.h"
#include "playlist/play_parameters.h"
#include "text/source_map.h"

// Appends one grown song per statement of *text to *songs. False when a song could not be built;
// the songs appended before it stay in the list. The sound files the text names decode on the
// decode pool meanwhile (sound/decode_ahead.h), each note taking its own where it loads it.
bool analyzeFileString(std::string* text, std::list<Song*>* songs);

// Builds the song of one statement, not yet grown, or null after printing why. A "_param" updates
// the current play parameters *current. The caller owns the song. bodyPlace, where the body
// stands in the cleaned playlist, gives the song's nodes their places.
Song* createSong(std::string* name, std::string* body, PlayParameters* current,
                 std::size_t bodyPlace = kNoPlace);
