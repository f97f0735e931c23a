// The parser of pattern expressions: a wrapper's text, one enclosing pair of parentheses
// stripped, is a sequence (items at top-level ","), a choice (items ":" left of one "=", weights
// ":" right of it), a random rest (digits "to" digits), a note (a text holding two double quotes),
// a rest (digits, or nothing) or else the name of a sub-pattern of the same song; the recognisers
// are asked in that order, and the order decides every ambiguity.
//
// Reading is pure: it looks at text only, prints nothing and keeps no state beyond the parser
// object. It reports every note's exact sound name, so the files can be decoded before the trees
// are loaded. Reading stops at the first expression that cannot be read, where growing would stop.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "grammar/expression.h"
#include "grammar/tree_budget.h"

// The names an expression of a song may refer to: the song's sub-patterns, in the order written.
class SubpatternNames {
public:
    SubpatternNames() = default;
    explicit SubpatternNames(std::vector<std::string_view> names);

    // The index of the first sub-pattern named exactly name (bytes, case included), or -1.
    int searchSongList(std::string_view name) const;
    const std::vector<std::string_view>& names() const { return lst_table_alies; }

private:
    std::vector<std::string_view> lst_table_alies;
    std::unordered_map<std::string_view, int> index;  // each name's first sub-pattern
};

class ExpressionParser {
public:
    // names and budget are borrowed. The budget, shared by the parsers of one load, is charged
    // for every expression read and for the nodes it will become; an expression that would pass
    // it is refused. diagnosing asks for the warnings and explanations that only a human reader
    // needs.
    ExpressionParser(const SubpatternNames* names, TreeBudget* budget, bool diagnosing);

    // Reads text, which begins at place in the cleaned playlist (kNoPlace for none), as the
    // expression a wrapper node holds. The result refers into text, which must outlive it. The
    // record that holds the expression (a sub-pattern's, a song's) is charged with it: syntax
    // bytes of syntax and nodes bytes of nodes.
    Expression parse(std::string_view text, std::size_t place, std::size_t syntax = 0,
                     std::size_t nodes = 0);

    // The sound files the notes read so far name, in the order they grow, each as often as named.
    const std::vector<std::string>& soundNames() const { return sounds; }

private:
    bool readWrapper(std::string_view text, std::size_t place, int depth, Expression* out);
    bool readSequence(int depth, Expression* out);
    bool readChoice(int depth, Expression* out);
    bool readItems(std::string_view text, const char* separator, int depth, Expression* out);
    bool chargeText(std::string_view text, std::size_t place, Expression* out);
    bool chargeNode(std::size_t syntax, std::size_t nodes, std::size_t place, Expression* out);
    void refuse(Expression* out, std::size_t place, const std::string& line,
                const std::string& cause);

    const SubpatternNames* names;
    TreeBudget* budget;
    bool diagnosing;
    std::vector<std::string> sounds;
};

// The kind code of text (unchanged): the recognisers are asked in a fixed order, multi-pattern,
// probability pattern, random rest, note, rest; anything else is an alias reference.
int diagnoseType(std::string_view text);
int diagnoseType(std::string* text);

// The recognisers diagnoseType asks; none changes its text or prints.
// Two or more items at top-level commas.
bool isMultiPattern(std::string* text);
// Exactly one top-level "=" with text on both sides, and neither side a lone ":".
bool isProbabilityPattern(std::string* text);
// Digits, "to", digits (the only other form passing: digits, "toto").
bool isRandomRest(std::string* text);
// Exactly two double quotes, wherever they stand.
bool isNote(std::string* text);

// What the leaves' texts hold, once diagnoseType has told their kind: a note's sound file (the
// text without its first and last characters), a rest's milliseconds, a random rest's bounds
// (the lower first).
std::string noteFileName(std::string_view text);
unsigned int restLength(std::string_view text);
void randomRestBounds(std::string_view text, int* minMsec, int* maxMsec);

// The line printed when a tree is refused for its depth, while reading it or after.
std::string treeTooDeepMessage();
