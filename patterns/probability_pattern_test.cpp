/*
 * Checks what a choice with weights makes of its text and how it then plays, through a root
 * wrapper grown over three recorders, X, Y and Z. Growing reads the weights first and makes the
 * items afterwards, so a failure leaves a half-built node whose state shows how far it got.
 * Playing makes one draw and takes the first item whose running sum of weights exceeds it; these
 * tests judge that by counting which recorders played.
 */
#include "patterns/probability_pattern.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "patterns/crand.h"
#include "tests/capture_stdout.h"
#include "tests/recording_pattern.h"
#include "tests/thread_stop_flag.h"

namespace {

class ProbabilityPatternTest : public RecordedTreeTest {
protected:
    ProbabilityPatternTest() : RecordedTreeTest({"X", "Y", "Z"}) {}

    // Grows a root wrapper from text; the node it made, when that is a probability pattern.
    const ProbabilityPattern* growChoice(const std::string& text, std::string* output = nullptr) {
        // The cast gives null both for another kind of node and for no child at all, so callers
        // assert on the result before reading it.
        return dynamic_cast<const ProbabilityPattern*>(grow(text, output)->getChild());
    }
};

TEST_F(ProbabilityPatternTest, ReadsWeightsLikeAtoiAndSaturatesTheTotal) {
    struct Case {
        const char* text;
        std::vector<int> weights;
        int total;
    };
    // An empty or unreadable weight counts as 0 and still holds its place, so 1::1 keeps three
    // weights. Sums stop at the limits of int: INT_MIN plus -5 stays INT_MIN.
    const Case cases[] = {
        {"X:Y=3:1", {3, 1}, 4},
        {"X:Y=1::1", {1, 0, 1}, 2},
        {"X:Y=a:2b", {0, 2}, 2},
        {"X:Y=-2:3", {-2, 3}, 1},
        {"X:Y=+4:-0", {4, 0}, 4},
        {"X=99999999999", {INT_MAX}, INT_MAX},
        {"X:Y=2147483647:2147483647", {INT_MAX, INT_MAX}, INT_MAX},
        {"X:Y=-2147483648:-5", {INT_MIN, -5}, INT_MIN},
    };
    for (const Case& c : cases) {
        const ProbabilityPattern* node = growChoice(c.text);
        ASSERT_TRUE(grown) << c.text;
        ASSERT_NE(node, nullptr) << c.text;
        EXPECT_EQ(node->getWeights(), c.weights) << c.text;
        EXPECT_EQ(node->getTotalWeight(), c.total) << c.text;
    }
}

TEST_F(ProbabilityPatternTest, WeightOfMinusOneFailsSilentlyBeforeAnyItem) {
    struct Case {
        const char* text;
        std::vector<int> weightsKept;
    };
    // The text -1x also reads as -1. Weights before the bad one stay in the node, those after it
    // are not read, and no item has been made yet.
    const Case cases[] = {
        {"X:Y=-1:3", {}},
        {"X:Y=3:-1", {3}},
        {"X:Y=2:-1x:5", {2}},
    };
    for (const Case& c : cases) {
        std::string output;
        const ProbabilityPattern* node = growChoice(c.text, &output);
        EXPECT_FALSE(grown) << c.text;
        EXPECT_EQ(output, "") << c.text;
        ASSERT_NE(node, nullptr) << c.text;
        EXPECT_EQ(node->getWeights(), c.weightsKept) << c.text;
        EXPECT_TRUE(node->getPatterns().empty()) << c.text;
    }
}

TEST_F(ProbabilityPatternTest, FailingItemFailsWithoutALineOfItsOwn) {
    std::string output;
    const ProbabilityPattern* node = growChoice("X:bad:Y=1:1:1", &output);
    EXPECT_FALSE(grown);
    EXPECT_EQ(output, "can't understand as Pattern Object \"bad\"\n");
    ASSERT_NE(node, nullptr);
    // All three items exist although the second failed: they are made before the first is grown,
    // and growing stops at the failure.
    ASSERT_EQ(node->getPatterns().size(), 3u);
    EXPECT_EQ(node->getPatterns().back()->getChild(), nullptr) << "grown after a failure";
}

TEST_F(ProbabilityPatternTest, ChoosesByWeight) {
    const int draws = 4000;
    struct Case {
        const char* text;
        double x, y, z;  // expected share of draws playing each recorder
    };
    // With -2:3 the total is 1, so the draw can only be 0; the running sums are -2 and then 1,
    // which picks Y. In (X,Y):Z one draw plays both X and Y, so the shares add up to more than 1.
    const Case cases[] = {
        {"X:Y=3:1", 0.75, 0.25, 0},
        {"X=1:3", 0.25, 0, 0},  // extra weight: silent three times in four
        {"X=10", 1, 0, 0},
        {"X:Y:Z=1:1", 0.5, 0.5, 0},  // an item without a weight is never chosen
        {"X:Y=0:0", 0, 0, 0},
        {"X:Y=0:5", 0, 1, 0},
        {"X:Y=-2:3", 0, 1, 0},
        {"X:Y=1::1", 0.5, 0, 0},
        {"X:Y:Z=-3:2", 0, 0, 0},  // the weights run out before any running sum is positive
        {"X:Y:Z=0", 0, 0, 0},
        {"(X:Y=1:1):Z=1:1", 0.25, 0.25, 0.5},
        {"(X,Y):Z=1:1", 0.5, 0.5, 0.5},
        {"X:Y=2147483647:2147483647", 1, 0, 0},
        {"X=-2147483648", 0, 0, 0},  // the draw's bound, total minus one, must not wrap
    };
    for (const Case& c : cases) {
        grow(c.text);
        ASSERT_TRUE(grown) << c.text;
        // The recording outlives each case, so plays left from the one before would be counted
        // again.
        recording.plays.clear();
        CRand seeded(20240611);
        for (int i = 0; i < draws; ++i) root->play();
        // Generous bounds: 5% of the draws is more than seven standard deviations here.
        const double slack = 0.05 * draws;
        EXPECT_NEAR(recording.count("X"), c.x * draws, slack) << c.text;
        EXPECT_NEAR(recording.count("Y"), c.y * draws, slack) << c.text;
        EXPECT_NEAR(recording.count("Z"), c.z * draws, slack) << c.text;
    }
}

TEST_F(ProbabilityPatternTest, StopFlagBeforePlayPlaysNothing) {
    ThreadStopFlag stop;
    grow("X:Y=1:1");
    ASSERT_TRUE(grown);
    stop.stopAllThread = true;
    // Weights 1:1 leave no silent share, so without the flag each of these plays would reach a
    // recorder.
    for (int i = 0; i < 20; ++i) root->play();
    EXPECT_TRUE(recording.plays.empty());
}

TEST_F(ProbabilityPatternTest, PositionReachesItemsThatAreNeverChosen) {
    // Y has weight 0 and Z has none, yet both must be positioned along with X.
    grow("X:Y:Z=1:0");
    ASSERT_TRUE(grown);
    root->setPosition4Note(180, 3);
    for (RecordingPattern* recorder : recorders) {
        EXPECT_EQ(recorder->positions, 1) << recorder->recorderName();
        EXPECT_EQ(recorder->angle, 180);
        EXPECT_EQ(recorder->distance, 3);
    }
}

}  // namespace
