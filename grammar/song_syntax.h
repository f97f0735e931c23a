// Reading the cleaned playlist text, top to bottom: the file is a list of statements "name=body",
// a body a parenthesised list of assignments "_main=...", "_param=..." or "subname=...", and
// every value an expression (expression_parser.h). Reading is pure: it keeps what loading will
// say, in the order loading says it, and reports the exact sound file of every note.
//
// The play parameters current while the file is read start at their defaults; a "_param"
// changes them for its own song and every later song without one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "grammar/expression.h"
#include "grammar/play_parameters.h"
#include "grammar/song_trees.h"
#include "grammar/tree_budget.h"

// What a song's body holds that would explain its failure better than the line on standard
// output: keys a slip away from "_main" or "_param", and a carriage return from Windows line ends.
struct Suspects {
    std::size_t carriageReturn = kNoPlace;
    std::string mainLike;
    std::size_t mainLikePlace = kNoPlace;
    int paramLike = -1;  // the index of the sub-pattern whose key looks like "_param"
};

// One statement as read. All views refer into the text read.
struct SongSyntax {
    int number = 0;        // the statement's number in the file, from 1
    bool named = false;    // the statement has a name and a body
    bool created = false;  // its body reads as a song (a song can be made of it)
    std::string name;      // as written before the "="
    std::size_t namePlace = kNoPlace;
    std::string_view statement;        // the statement as cut from the file, parentheses included
    std::vector<ParseReport> reports;  // said before the song grows, or as it fails to be read
    bool hasRoot = false;              // a "_main" was read (the last one counts)
    SubpatternText root;
    std::vector<SubpatternText> subpatterns;  // in the order written
    PlayParameters parameters;                // current once the body is read
    Suspects suspects;
    SongTrees trees;
    std::vector<std::string> soundNames;  // the files its notes name, in the order they grow
};

// The whole file as read: every statement up to and including the first that cannot be built.
struct PlaylistSyntax {
    std::vector<ParseReport> reports;  // said before the first song (the file could not be cut)
    std::vector<SongSyntax> songs;
    bool complete = true;  // false when a song cannot be built (the last one read)
};

// Reads the cleaned playlist text, which must outlive the result. budget as for
// ExpressionParser; diagnosing asks for what only a human reader needs.
PlaylistSyntax parsePlaylist(std::string_view text, TreeBudget* budget, bool diagnosing);

// Reads one statement's body (its enclosing parentheses removed first; bodyPlace is where the
// body stands in the cleaned text, or kNoPlace) into *song, updating the play parameters *current
// as its "_param"s say. False when it is no song, with what loading says in song->reports.
bool readSongBody(std::string_view body, std::size_t bodyPlace, PlayParameters* current,
                  SongSyntax* song);

// Whether a song as read grows (its trees read and checked).
inline bool songGrows(const SongSyntax& song) { return song.created && song.trees.grows; }

// The message given when a statement has Windows line ends.
extern const char* const kWindowsLineEnds;
