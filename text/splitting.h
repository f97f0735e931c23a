// The cutting operations every playlist parser rests on. Texts are byte strings; positions are
// byte offsets. The text being cut is only read (pealParenthesis alone changes its text), and
// output lists are appended to, never cleared. No operation prints anything. All run in time
// linear in the length of the text.
#pragma once

#include <list>
#include <string>
#include <string_view>
#include <vector>

// An ordered list of pieces of a text, and a list of such lists.
using Pieces = std::list<std::string>;
using PieceLists = std::list<Pieces>;

// Cuts *text at every occurrence of separator. With respectParentheses, an occurrence cuts only
// where the text since the last cut holds as many "(" as ")". A separator at the very start skips
// one character; the text ending at a cut adds no empty last piece. False only when the text is
// exactly a one-character separator (nothing is appended then).
bool devideStringByStringEx(const std::string* text, const std::string& separator, Pieces* pieces,
                            bool respectParentheses);
bool devideStringByStringEx(const std::string* text, const char* separator, Pieces* pieces,
                            bool respectParentheses);

// devideStringByStringEx without copies, for code that only inspects the pieces: they are
// appended to *views as views into text, which must outlive them. Same rules and result.
using PieceViews = std::vector<std::string_view>;
bool devideStringIntoViews(std::string_view text, const char* separator, PieceViews* views,
                           bool respectParentheses);

// The number of pieces devideStringByStringEx would cut text into, or -1 where it would fail.
// Nothing is copied or allocated, so recognisers can test a text's shape cheaply.
int countPieces(std::string_view text, const char* separator, bool respectParentheses);

// Number of occurrences of target in *text, overlapping ones counted separately.
int countString(const std::string* text, const std::string& target);
int countString(const std::string* text, const char* target);

// Removes the first "(" and the last ")" of *text when they enclose it (only blanks outside them)
// and at least one character stands between them. One pair per call.
void pealParenthesis(std::string* text);
// What pealParenthesis would leave of text, as a view into it.
std::string_view insideParentheses(std::string_view text);

// Cuts *text at first (parentheses respected) into statements; each statement, its enclosing
// parentheses removed, is cut at second into a list of its own. False when a cut at either level
// fails; the lists appended before the failure stay.
bool devideDevided(const std::string* text, const std::string& first, const std::string& second,
                   PieceLists* statements);
bool devideDevided(const std::string* text, const char* first, const char* second,
                   PieceLists* statements);
// devideDevided without copies: each statement, and its parts, are views into text, which must
// outlive them, so that a part's offset in text is known. Same rules and result.
struct StatementViews {
    std::string_view whole;  // the statement as cut at first, before its parentheses go
    PieceViews parts;
};
bool devideDevidedIntoViews(std::string_view text, const char* first, const char* second,
                            std::vector<StatementViews>* statements);

// Cuts *text alternately at a and at b, starting with a: the text before the first a (if any),
// then a piece ended by b, one ended by a, and so on. A text without a is one piece.
void devideStringByA2B(const std::string* text, const std::string& a, const std::string& b,
                       Pieces* pieces);
void devideStringByA2B(const std::string* text, const char* a, const char* b, Pieces* pieces);
