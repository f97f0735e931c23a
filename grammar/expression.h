// Expression: one pattern expression of a playlist as the parser read it, before any sound is
// loaded. The tree of expressions mirrors the tree of nodes it becomes: each expression is one
// wrapper node and the node of its kind, and composites hold their items.
//
// Reading never prints. What the loading of the tree would have said at this expression (the
// lines on standard output, the cause of a failure, the warnings) is kept in reports, so that it
// is said when the tree is loaded, in the order the tree is grown; an expression that could not be
// read ends there (readable is false), and nothing after it in the order of growing was read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/source_map.h"

// Kind codes returned by diagnoseType.
constexpr int kKindNote = 1;
constexpr int kKindRest = 2;
constexpr int kKindRandomRest = 3;
constexpr int kKindMultiPattern = 4;
constexpr int kKindProbabilityPattern = 5;
constexpr int kKindAlias = 6;

// Deepest tree accepted, counted in wrapper nodes along a path, alias hops included. Growing,
// positioning and playing recurse once per level, so this bound keeps every stack safe.
constexpr int kMaxTreeDepth = 1000;

// Something loading says at one point of the tree, in the order it is said.
struct ParseReport {
    enum class What { kLine, kCause, kWarning };
    What what;
    std::size_t place;  // for a cause or a warning; kNoPlace for none
    std::string text;
};

// Millions of these may stand at once, so the small fields come last, packed together.
struct Expression {
    std::string_view text;         // the wrapper's text, one enclosing pair of parentheses stripped
    std::size_t place = kNoPlace;  // where text begins in the cleaned playlist, or kNoPlace

    std::vector<Expression> items;  // a multi-pattern's or a choice's items, in the order written
    std::vector<int> weights;       // a choice's weights, in the order written
    std::vector<ParseReport> reports;  // said when this wrapper grows, before its node grows

    int kind = kKindAlias;
    int totalWeight = 0;  // the weights' sum, saturated at the limits of int
    int subpattern = -1;  // an alias reference: the index of the sub-pattern it names

    bool reached = true;     // false for an item after a failing one: its text only, unread
    bool failsHere = false;  // growing this wrapper fails, once its reports are said
    bool readable = true;    // this wrapper and everything below it were read
};
