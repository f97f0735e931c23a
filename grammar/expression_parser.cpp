#include "grammar/expression_parser.h"

#include <algorithm>
#include <utility>

#include "text/diagnostics.h"
#include "text/number_reading.h"
#include "text/source_text.h"
#include "text/spelling.h"
#include "text/splitting.h"

namespace {

bool isMultiPatternText(std::string_view text) {
    // Every text of a tree is classified, so the test counts the items without copying them.
    return countPieces(text, ",", true) >= 2;
}

bool isProbabilityPatternText(std::string_view text) {
    if (countPieces(text, "=", true) != 2) return false;
    PieceViews sides;
    devideStringIntoViews(text, "=", &sides, true);
    if (countPieces(sides.front(), ":", true) < 0) return false;
    if (countPieces(sides.back(), ":", true) < 0) return false;
    return true;
}

bool isRandomRestText(std::string_view text) {
    if (countPieces(text, "to", false) != 2) return false;
    PieceViews pieces;
    devideStringIntoViews(text, "to", &pieces, false);
    return isNumber(pieces.front()) && isNumber(pieces.back());
}

bool isNoteText(std::string_view text) { return std::count(text.begin(), text.end(), '"') == 2; }

std::size_t placeAt(std::size_t place, std::size_t index) {
    return place == kNoPlace ? kNoPlace : place + index;
}

// The place of piece, a view into within, which itself begins at place.
std::size_t placeOf(std::string_view piece, std::string_view within, std::size_t place) {
    return placeAt(place, static_cast<std::size_t>(piece.data() - within.data()));
}

// A whole number as atoi reads it without a remainder: an optional sign, then digits.
bool isWholeNumber(std::string_view text) {
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    return !text.empty() && isNumber(text);
}

// The offset of the first ";" in text outside every parenthesis of its own, or npos.
std::size_t topLevelSemicolon(std::string_view text) {
    long depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        depth += (text[i] == '(') - (text[i] == ')');
        if (text[i] == ';' && depth == 0) return i;
    }
    return std::string_view::npos;
}

// Digits, a point and digits: a rest written as a fraction, which reads as a name.
bool looksFractional(std::string_view text) {
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos || point == 0 || point + 1 == text.size()) return false;
    return isNumber(text.substr(0, point)) && isNumber(text.substr(point + 1));
}

// Why text is no expression, in plain words: what the one line on standard output cannot say.
std::string whyNotUnderstood(std::string_view text, const SubpatternNames& names) {
    if (looksFractional(text)) {
        return "rest " + inQuotes(text) + " is not a whole number of milliseconds";
    }
    if (text.find('"') != std::string_view::npos) {
        return inQuotes(text) +
               " is no expression: inside a file name a \",\" \";\" \"=\" \":\" "
               "\"(\" or \")\" cuts or unbalances it, as everywhere";
    }
    const std::string nearest = nearestName(text, names.names());
    std::string message = inQuotes(text) + " is not defined in this song";
    if (!nearest.empty()) message += "; did you mean " + nearest + "?";
    return message;
}

// An item after a failing one: growing stops before it, so it is kept as written, unread.
void keepUnread(std::string_view text, std::size_t place, Expression* out) {
    out->text = text;
    out->place = place;
    out->reached = false;
}

ParseReport line(const std::string& text) {
    return ParseReport{ParseReport::What::kLine, kNoPlace, text};
}
ParseReport cause(std::size_t place, const std::string& text) {
    return ParseReport{ParseReport::What::kCause, place, text};
}
ParseReport warning(std::size_t place, const std::string& text) {
    return ParseReport{ParseReport::What::kWarning, place, text};
}

}  // namespace

SubpatternNames::SubpatternNames(std::vector<std::string_view> names)
    : lst_table_alies(std::move(names)) {
    for (std::size_t i = 0; i < lst_table_alies.size(); ++i) {
        // emplace keeps an existing entry: the first sub-pattern written under a name wins.
        index.emplace(lst_table_alies[i], static_cast<int>(i));
    }
}

int SubpatternNames::searchSongList(std::string_view name) const {
    auto found = index.find(name);
    return found == index.end() ? -1 : found->second;
}

ExpressionParser::ExpressionParser(const SubpatternNames* names, std::size_t* textLeft,
                                   bool diagnosing)
    : names(names), textLeft(textLeft), diagnosing(diagnosing) {}

Expression ExpressionParser::parse(std::string_view text, std::size_t place) {
    Expression expression;
    readWrapper(text, place, 0, &expression);
    return expression;
}

void ExpressionParser::refuse(Expression* out, std::size_t place, const std::string& line_,
                              const std::string& cause_) {
    out->failsHere = true;
    out->readable = false;
    out->reports.push_back(line(line_));
    out->reports.push_back(cause(place, cause_));
}

// A wrapper: one pair of parentheses goes, then the text is classified and read as its kind.
// depth counts the wrappers above this one: reading recurses once per level of nesting, so the
// level past kMaxTreeDepth is refused before it can take a hostile playlist off the stack's end.
bool ExpressionParser::readWrapper(std::string_view text, std::size_t place, int depth,
                                   Expression* out) {
    out->text = text;
    out->place = place;
    if (depth >= kMaxTreeDepth) {
        refuse(out, place, treeTooDeepMessage(),
               "expressions nest more than " + std::to_string(kMaxTreeDepth) + " levels deep here");
        return false;
    }
    const std::string_view inside = insideParentheses(text);
    if (inside.size() != text.size()) place = placeOf(inside, text, place);
    out->text = inside;
    out->place = place;
    if (inside.size() > *textLeft) {
        refuse(out, place,
               "Pattern trees larger than " + std::to_string(kMaxTreeText >> 20) + " MB of text",
               "the expressions hold more than " + std::to_string(kMaxTreeText >> 20) +
                   " MB of text, counted at every level of nesting");
        return false;
    }

    out->kind = diagnoseType(inside);
    switch (out->kind) {
        case kKindMultiPattern:
            *textLeft -= inside.size();
            out->readable = readSequence(depth, out);
            return out->readable;
        case kKindProbabilityPattern:
            *textLeft -= inside.size();
            out->readable = readChoice(depth, out);
            return out->readable;
        case kKindNote:
            *textLeft -= inside.size();
            // The path stands between the text's first and last characters, usually two quotes.
            out->fileName = noteFileName(inside);
            sounds.push_back(out->fileName);
            return true;
        case kKindRandomRest:
        case kKindRest:
            // Their lengths are read by their nodes, as they grow.
            *textLeft -= inside.size();
            return true;
        default:
            break;
    }
    // The sub-pattern is read with its song, so it may be defined later in the song.
    out->subpattern = names->searchSongList(inside);
    if (out->subpattern >= 0) {
        *textLeft -= inside.size();
        return true;
    }
    out->failsHere = true;
    out->readable = false;
    out->reports.push_back(
        line("can't understand as Pattern Object \"" + std::string(inside) + "\""));
    if (diagnosing) out->reports.push_back(cause(place, whyNotUnderstood(inside, *names)));
    return false;
}

bool ExpressionParser::readSequence(int depth, Expression* out) {
    PieceViews items;
    devideStringIntoViews(out->text, ",", &items, true);
    bool read = true;
    for (std::string_view item : items) {
        out->items.emplace_back();
        Expression& wrapper = out->items.back();
        const std::size_t place = placeOf(item, out->text, out->place);
        if (read) {
            read = readWrapper(item, place, depth + 1, &wrapper);
        } else {
            keepUnread(item, place, &wrapper);
        }
    }
    return read;
}

bool ExpressionParser::readChoice(int depth, Expression* out) {
    PieceViews sides;
    devideStringIntoViews(out->text, "=", &sides, true);
    PieceViews items;
    PieceViews weights;
    devideStringIntoViews(sides[0], ":", &items, true);
    devideStringIntoViews(sides[1], ":", &weights, true);
    auto placeOfPiece = [out](std::string_view piece) {
        return placeOf(piece, out->text, out->place);
    };

    bool allZero = true;
    for (std::string_view weightText : weights) {
        const int weight = readInteger(std::string(weightText));
        const bool whole = weightText.empty() || isWholeNumber(weightText);
        if (weight == -1) {
            out->failsHere = true;
            out->readable = false;
            out->reports.push_back(
                cause(placeOfPiece(weightText),
                      whole ? "a weight of -1 is refused"
                            : "weight " + inQuotes(weightText) +
                                  " is not a whole number; it reads as -1, which is refused"));
            return false;
        }
        // A ";" has a warning of its own below.
        if (!whole && weightText.find(';') == std::string_view::npos) {
            out->reports.push_back(
                warning(placeOfPiece(weightText), "weight " + inQuotes(weightText) +
                                                      " is not a whole number; it counts as " +
                                                      std::to_string(weight)));
        }
        allZero = allZero && weight == 0;
        out->totalWeight = addSaturating(out->totalWeight, weight);
        out->weights.push_back(weight);
    }
    if (diagnosing) {
        if (allZero && !weights.empty()) {
            out->reports.push_back(
                warning(out->place, "every weight of this choice is 0: it never plays anything"));
        }
        const std::size_t semicolon = topLevelSemicolon(out->text);
        if (semicolon != std::string_view::npos) {
            out->reports.push_back(
                warning(placeAt(out->place, semicolon),
                        "\";\" inside a choice cuts nothing; items and weights are separated "
                        "by \":\""));
        }
    }

    bool read = true;
    for (std::string_view item : items) {
        out->items.emplace_back();
        if (read) {
            read = readWrapper(item, placeOfPiece(item), depth + 1, &out->items.back());
        } else {
            keepUnread(item, placeOfPiece(item), &out->items.back());
        }
    }
    return read;
}

int diagnoseType(std::string_view text) {
    // The order decides every ambiguity: a quoted name holding a comma is a multi-pattern, and
    // digits are a rest even when a sub-pattern carries them as its name.
    if (isMultiPatternText(text)) return kKindMultiPattern;
    if (isProbabilityPatternText(text)) return kKindProbabilityPattern;
    if (isRandomRestText(text)) return kKindRandomRest;
    if (isNoteText(text)) return kKindNote;
    if (isNumber(text)) return kKindRest;
    return kKindAlias;
}

int diagnoseType(std::string* text) { return diagnoseType(std::string_view(*text)); }

bool isMultiPattern(std::string* text) { return isMultiPatternText(*text); }
bool isProbabilityPattern(std::string* text) { return isProbabilityPatternText(*text); }
bool isRandomRest(std::string* text) { return isRandomRestText(*text); }
bool isNote(std::string* text) { return isNoteText(*text); }

std::string noteFileName(std::string_view text) {
    if (text.size() < 2) return std::string();
    return std::string(text.substr(1, text.size() - 2));
}

unsigned int restLength(std::string_view text) {
    // Only digits pass isNumber, so the value is never negative; a length too long for an int
    // saturates to the longest rest an int holds.
    return static_cast<unsigned int>(readInteger(std::string(text)));
}

void randomRestBounds(std::string_view text, int* minMsec, int* maxMsec) {
    PieceViews pieces;
    devideStringIntoViews(text, "to", &pieces, false);
    // isRandomRest makes sure of two pieces; reading defensively keeps a hand-made node safe.
    if (!pieces.empty()) *minMsec = readInteger(std::string(pieces.front()));
    if (pieces.size() > 1) *maxMsec = readInteger(std::string(pieces[1]));
    if (*minMsec > *maxMsec) std::swap(*minMsec, *maxMsec);
}

std::string treeTooDeepMessage() {
    return "Pattern tree deeper than " + std::to_string(kMaxTreeDepth) + " levels";
}
