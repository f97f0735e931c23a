// The trees of one song, read in the order the song grows them: every sub-pattern in the order
// written, then the root, then the check of the root's shape. Reading stops where growing would:
// at a song without sub-patterns, at the first expression that cannot be read, at a missing root.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "grammar/expression.h"
#include "grammar/expression_parser.h"

// One sub-pattern as written: its name, and its expression's text; given is true for one whose
// node is made elsewhere (nothing to read, a leaf to the checks).
struct SubpatternText {
    std::string_view name;
    std::string_view text;
    std::size_t place = kNoPlace;      // of the text
    std::size_t namePlace = kNoPlace;  // of the name
    bool given = false;
};

struct SongTrees {
    bool grows = false;                   // every tree read and the shape fine
    std::vector<Expression> subpatterns;  // those read, in order; a given one stays empty
    bool rootRead = false;                // the root was reached and read (readable or not)
    Expression root;
    // Said after the root has grown, when its shape is refused.
    std::vector<ParseReport> shapeReports;
};

// Reads the trees of a song whose sub-patterns are subpatterns and whose root, when root is not
// null, is *root (its text and place). textLeft and diagnosing as for ExpressionParser; the notes'
// sound names are appended to *sounds.
SongTrees readSongTrees(const std::vector<SubpatternText>& subpatterns, const SubpatternText* root,
                        std::size_t* textLeft, bool diagnosing, std::vector<std::string>* sounds);
