#include "patterns/probability_pattern.h"

#include <iterator>

#include "patterns/stop_flag.h"
#include "text/number_reading.h"
#include "text/splitting.h"

ProbabilityPattern::ProbabilityPattern() : totalWeight(0) {}

ProbabilityPattern::ProbabilityPattern(std::string* text) : totalWeight(0) { this->text = *text; }

ProbabilityPattern::~ProbabilityPattern() {}

bool ProbabilityPattern::growTree() {
    Pieces sides;
    devideStringByStringEx(&text, "=", &sides, true);
    // isProbabilityPattern guarantees two sides; a node built by hand from other text just fails.
    if (sides.size() < 2) return false;

    Pieces items;
    Pieces weights;
    devideStringByStringEx(&sides.front(), ":", &items, true);
    devideStringByStringEx(&*std::next(sides.begin()), ":", &weights, true);

    for (const std::string& weightText : weights) {
        int weight = readInteger(weightText);
        if (weight == -1) return false;
        totalWeight = addSaturating(totalWeight, weight);
        lst_weight.push_back(weight);
    }

    for (std::string& item : items) lst_pattern.push_back(new Pattern(&item));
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
