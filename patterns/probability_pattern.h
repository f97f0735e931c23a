// ProbabilityPattern: items separated by ":" left of a single "=", weights separated by ":" right
// of it; each play draws one item by weight and plays only that one.
#pragma once

#include <string>
#include <vector>

#include "patterns/crand.h"
#include "patterns/multi_pattern.h"

class ProbabilityPattern : public MultiPattern {
public:
    ProbabilityPattern();
    explicit ProbabilityPattern(std::string* text);
    ~ProbabilityPattern() override;

    bool growTree() override;
    void play() override;

    const std::vector<int>& getWeights() const { return lst_weight; }
    // The weights as read, in order, with their saturated sum; the tree builder's way in.
    void setWeights(const std::vector<int>& weights, int total);
    int getTotalWeight() const { return totalWeight; }

protected:
    std::vector<int> lst_weight;  // one weight per weight text, in order
    std::vector<int>::iterator it_weight;
    int totalWeight;  // sum of the weights, saturated at the limits of int
    CRand rng;        // draws from the generator of the thread that plays this choice
};
