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
#include "grammar/tree_budget.h"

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
    std::size_t nodeBytes = 0;  // what the budget was charged for the nodes of these trees
};

// Reads the trees of a song whose sub-patterns are subpatterns and whose root, when root is not
// null, is *root (its text and place). budget and diagnosing as for ExpressionParser; the song
// itself is charged with its root, syntaxBytes of syntax. The notes' sound names are appended to
// *sounds.
SongTrees readSongTrees(const std::vector<SubpatternText>& subpatterns, const SubpatternText* root,
                        TreeBudget* budget, bool diagnosing, std::vector<std::string>* sounds,
                        std::size_t syntaxBytes = 0);
