// Loading the cleaned playlist text into songs, in order: every statement is read
// (grammar/song_syntax.h), the sound files its notes name are handed to the decode pool, and the
// songs are then made and grown one by one in the order of the file, each grown, positioned and
// given its loop count before the next. Every line and the first failure are those of reading
// and loading one statement after another.
#pragma once

#include <cstddef>
#include <list>
#include <string>

#include "grammar/play_parameters.h"
#include "grammar/song_syntax.h"
#include "patterns/song.h"
#include "text/source_map.h"

// Appends one grown song per statement of *text to *songs. False when a song could not be built;
// the songs appended before it stay in the list.
bool analyzeFileString(std::string* text, std::list<Song*>* songs);

// The song a statement's reading describes, its wrappers holding their texts, not yet grown.
// The caller owns it.
Song* makeSong(const SongSyntax& syntax);

// Builds the song of one statement, not yet grown, or null after printing why. A "_param" updates
// the current play parameters *current. The caller owns the song. *body loses its enclosing
// parentheses in place; bodyPlace, where the body stands in the cleaned playlist, gives the
// song's nodes their places.
Song* createSong(std::string* name, std::string* body, PlayParameters* current,
                 std::size_t bodyPlace = kNoPlace);
