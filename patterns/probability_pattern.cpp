#include "patterns/probability_pattern.h"

#include <string>
#include <string_view>

#include "patterns/stop_flag.h"
#include "text/diagnostics.h"
#include "text/number_reading.h"
#include "text/source_text.h"
#include "text/splitting.h"

ProbabilityPattern::ProbabilityPattern() : totalWeight(0) {}

ProbabilityPattern::ProbabilityPattern(std::string* text) : totalWeight(0) { this->text = *text; }

ProbabilityPattern::~ProbabilityPattern() {}

namespace {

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

}  // namespace

bool ProbabilityPattern::growTree() {
    PieceViews sides;
    devideStringIntoViews(text, "=", &sides, true);
    // isProbabilityPattern guarantees two sides; a node built by hand from other text just fails.
    if (sides.size() < 2) return false;

    PieceViews items;
    PieceViews weights;
    devideStringIntoViews(sides[0], ":", &items, true);
    devideStringIntoViews(sides[1], ":", &weights, true);
    auto placeOf = [this](std::string_view piece) {
        return placeWithin(*this, static_cast<std::size_t>(piece.data() - text.data()));
    };

    const bool diagnosing = diagnosticsWanted();
    bool allZero = true;
    for (std::string_view weightText : weights) {
        int weight = readInteger(std::string(weightText));
        const bool whole = weightText.empty() || isWholeNumber(weightText);
        if (weight == -1) {
            reportCause(placeOf(weightText),
                        whole ? "a weight of -1 is refused"
                              : "weight " + inQuotes(weightText) +
                                    " is not a whole number; it reads as -1, which is refused");
            return false;
        }
        // A ";" has a warning of its own below.
        if (!whole && weightText.find(';') == std::string_view::npos) {
            reportWarning(placeOf(weightText), "weight " + inQuotes(weightText) +
                                                   " is not a whole number; it counts as " +
                                                   std::to_string(weight));
        }
        allZero = allZero && weight == 0;
        totalWeight = addSaturating(totalWeight, weight);
        lst_weight.push_back(weight);
    }
    if (diagnosing) {
        if (allZero && !weights.empty()) {
            reportWarning(place, "every weight of this choice is 0: it never plays anything");
        }
        const std::size_t semicolon = topLevelSemicolon(text);
        if (semicolon != std::string_view::npos) {
            reportWarning(placeWithin(*this, semicolon),
                          "\";\" inside a choice cuts nothing; items and weights are separated "
                          "by \":\"");
        }
    }

    for (std::string_view item : items) {
        std::string itemText(item);
        Pattern* wrapper = new Pattern(&itemText);
        wrapper->setPlace(placeOf(item));
        lst_pattern.push_back(wrapper);
    }
    for (it_pattern = lst_pattern.begin(); it_pattern != lst_pattern.end(); ++it_pattern) {
        if (!(*it_pattern)->growTree()) return false;
    }
    return true;
}

void ProbabilityPattern::play() {
    it_pattern = lst_pattern.begin();
    it_weight = lst_weight.begin();
    int draw = rng.GetRandom(0, addSaturating(totalWeight, -1));
    int runningSum = 0;

    // The first item whose running sum exceeds the draw is played. The walk ends silently when
    // the items run out (extra weights) or the weights do (no positive sum before the last one).
    while (it_pattern != lst_pattern.end() && it_weight != lst_weight.end()) {
        if (stopAllThread) return;
        runningSum = addSaturating(runningSum, *it_weight);
        if (draw < runningSum) {
            (*it_pattern)->play();
            return;
        }
        ++it_weight;
        ++it_pattern;
    }
}

bool isProbabilityPattern(std::string* text) {
    // Every text of a tree is classified, so the test looks at views of the sides, not copies.
    if (countPieces(*text, "=", true) != 2) return false;
    PieceViews sides;
    devideStringIntoViews(*text, "=", &sides, true);
    if (countPieces(sides.front(), ":", true) < 0) return false;
    if (countPieces(sides.back(), ":", true) < 0) return false;
    return true;
}
