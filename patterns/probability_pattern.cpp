#include "patterns/probability_pattern.h"

#include <string>

#include "patterns/song_time.h"
#include "text/number_reading.h"

ProbabilityPattern::ProbabilityPattern() : totalWeight(0) {}

ProbabilityPattern::ProbabilityPattern(std::string*) : totalWeight(0) {}

ProbabilityPattern::~ProbabilityPattern() {}

void ProbabilityPattern::setWeights(const std::vector<int>& weights, int total) {
    lst_weight.assign(weights.begin(), weights.end());
    totalWeight = total;
}

bool ProbabilityPattern::growTree() {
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
        if (playStopped()) return;
        runningSum = addSaturating(runningSum, *it_weight);
        if (draw < runningSum) {
            (*it_pattern)->play();
            return;
        }
        ++it_weight;
        ++it_pattern;
    }
}
