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

ExpressionParser::ExpressionParser(const SubpatternNames* names, TreeBudget* budget,
                                   bool diagnosing)
    : names(names), budget(budget), diagnosing(diagnosing) {}

Expression ExpressionParser::parse(std::string_view text, std::size_t place, std::size_t syntax,
                                   std::size_t nodes) {
    Expression expression;
    // The top wrapper; every other wrapper is charged with the list that holds it.
    if (chargeNode(syntax + sizeof(Expression), nodes + budget->costs().item, place, &expression)) {
        readWrapper(text, place, 0, &expression);
    }
    return expression;
}

void ExpressionParser::refuse(Expression* out, std::size_t place, const std::string& line_,
                              const std::string& cause_) {
    out->failsHere = true;
    out->readable = false;
    out->reports.push_back(line(line_));
    out->reports.push_back(cause(place, cause_));
}

bool ExpressionParser::chargeText(std::string_view text, std::size_t place, Expression* out) {
    if (budget->chargeText(text.size())) return true;
    refuse(out, place,
           "Pattern trees larger than " + std::to_string(kMaxTreeText >> 20) + " MB of text",
           "the expressions hold more than " + std::to_string(kMaxTreeText >> 20) +
               " MB of text, counted at every level of nesting");
    return false;
}

bool ExpressionParser::chargeNode(std::size_t syntax, std::size_t nodes, std::size_t place,
                                  Expression* out) {
    if (budget->charge(syntax, nodes)) return true;
    refuse(out, place, memoryBudgetMessage(budget->memoryBound()),
           memoryBudgetCause(budget->memoryBound()));
    return false;
}

// A wrapper: one pair of parentheses goes, then the text is classified and read as its kind.
// depth counts the wrappers above this one: reading recurses once per level of nesting, so the
// level past kMaxTreeDepth is refused before it can take a hostile playlist off the stack's end.
// The wrapper itself was charged with its list; here its text and the node of its kind are.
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
    if (!chargeText(inside, place, out)) return false;

    const NodeCosts& costs = budget->costs();
    out->kind = diagnoseType(inside);
    if (out->kind == kKindAlias) {
        out->subpattern = names->searchSongList(inside);
        if (out->subpattern < 0) {
            out->failsHere = true;
            out->readable = false;
            out->reports.push_back(
                line("can't understand as Pattern Object \"" + std::string(inside) + "\""));
            if (diagnosing) out->reports.push_back(cause(place, whyNotUnderstood(inside, *names)));
            return false;
        }
    }
    // The wrapper keeps its text; so do the leaves below it, which read it as they grow.
    std::size_t syntax = 0;
    std::size_t nodes = costs.byKind[out->kind] + costs.textOnHeap(inside.size());
    const bool leaf =
        out->kind == kKindNote || out->kind == kKindRest || out->kind == kKindRandomRest;
    if (leaf) nodes += costs.textOnHeap(inside.size());
    if (out->kind == kKindNote) {
        // The name is kept by the list of sounds to decode and by the note's sound.
        const std::size_t name = costs.textOnHeap(inside.size() < 2 ? 0 : inside.size() - 2);
        syntax += name;
        nodes += name;
    }
    if (!chargeNode(syntax, nodes, place, out)) return false;

    switch (out->kind) {
        case kKindMultiPattern:
            out->readable = readSequence(depth, out);
            return out->readable;
        case kKindProbabilityPattern:
            out->readable = readChoice(depth, out);
            return out->readable;
        case kKindNote:
            // The path stands between the text's first and last characters, usually two quotes.
            sounds.push_back(noteFileName(inside));
            return true;
        default:
            // A rest's or a random rest's length is read by its node; a sub-pattern is read with
            // its song, so it may be defined later in the song.
            return true;
    }
}

// Cuts text at separator into the items of out, charged first for them all (a list of millions
// of empty items is refused before one is made), and reads them in order. The pieces are views
// kept by the items themselves, so no list of them outlives the cut.
bool ExpressionParser::readItems(std::string_view text, const char* separator, int depth,
                                 Expression* out) {
    const int pieces = countPieces(text, separator, true);
    const std::size_t count = pieces < 0 ? 0 : static_cast<std::size_t>(pieces);
    if (!chargeNode(timesSaturating(count, sizeof(Expression)),
                    timesSaturating(count, budget->costs().item), out->place, out)) {
        return false;
    }
    out->items.reserve(count);
    {
        PieceViews views;
        views.reserve(count);
        devideStringIntoViews(text, separator, &views, true);
        for (std::string_view view : views) {
            out->items.emplace_back();
            out->items.back().text = view;
            out->items.back().place = placeOf(view, out->text, out->place);
        }
    }
    bool read = true;
    for (Expression& item : out->items) {
        if (read) {
            const std::string_view itemText = item.text;
            read = readWrapper(itemText, item.place, depth + 1, &item);
        } else {
            // Growing stops before it: kept as written, unread.
            item.reached = false;
        }
    }
    return read;
}

bool ExpressionParser::readSequence(int depth, Expression* out) {
    return readItems(out->text, ",", depth, out);
}

bool ExpressionParser::readChoice(int depth, Expression* out) {
    PieceViews sides;
    devideStringIntoViews(out->text, "=", &sides, true);
    PieceViews weights;
    devideStringIntoViews(sides[1], ":", &weights, true);
    auto placeOfPiece = [out](std::string_view piece) {
        return placeOf(piece, out->text, out->place);
    };
    const NodeCosts& costs = budget->costs();
    if (!chargeNode(timesSaturating(weights.size(), sizeof(int)),
                    timesSaturating(weights.size(), costs.weight), out->place, out)) {
        return false;
    }

    bool allZero = true;
    out->weights.reserve(weights.size());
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
    return readItems(sides[0], ":", depth, out);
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
