// Finding the parenthesis or double quote that makes a playlist fall apart. Cutting never fails on
// them (an unbalanced rest just becomes one piece), so the failure is noticed far from its cause;
// these checks name the cause once start-up has failed.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/source_map.h"

struct ParenthesisFault {
    std::size_t place;  // offset in the cleaned text of the parenthesis, or kNoPlace: none
    bool neverClosed;   // true: a "(" that nothing closes; false: a ")" that closes nothing
};

// The first fault of the cleaned text's parentheses. A "(" is taken as unclosed at the first ";"
// it reaches over, unless it is a song body's (that one holds the song's ";"); without such a ";"
// it is the outermost "(" left open at the end. None when the counts of "(" and ")" are equal.
ParenthesisFault findParenthesisFault(std::string_view cleaned);

// The same fault found in the file's lines, which tell more than the cleaned text: most playlists
// hold one assignment per line (or run of lines ended by ";"), balanced in itself, while a song's
// first line opens its body with "(" and its last line closes it with ")" and ";". The first run
// of lines that breaks this holds the fault; place is then a file offset, and kNoPlace when no
// run breaks it. Meant for a file whose parentheses do not balance as a whole.
ParenthesisFault findParenthesisFaultInLines(std::string_view file);

// The file offset of the first double quote that is not closed on its own line (outside
// comments), or kNoPlace. Cleaning pairs quotes across the joined lines, but no file name spans
// two lines, so an odd quote on a line is the one its author forgot to close.
std::size_t findUnclosedQuote(std::string_view file);
