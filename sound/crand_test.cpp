#include "sound/crand.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <set>
#include <vector>

namespace {

// The next few values of the process-wide generator.
std::vector<int> nextValues() {
    std::vector<int> values;
    for (int i = 0; i < 5; ++i) values.push_back(std::rand());
    return values;
}

TEST(CRandTest, EqualBoundsAnswerAtOnceWithoutAdvancing) {
    struct Case {
        int min, max, result;
    };
    const Case cases[] = {
        {5, 5, 5},
        {0, -1, 0},  // a negative upper bound counts as 0
        {0, INT_MIN, 0},
    };
    for (const Case& c : cases) {
        CRand(99);
        std::vector<int> expected = nextValues();
        CRand rng(99);
        EXPECT_EQ(rng.GetRandom(c.min, c.max), c.result) << c.min << " " << c.max;
        EXPECT_EQ(nextValues(), expected) << "the generator moved for " << c.min << " " << c.max;
    }
}

TEST(CRandTest, DrawsCoverTheInclusiveRange) {
    struct Case {
        int min, max;
    };
    const Case cases[] = {{3, 10}, {-5, -1}, {-2, 2}};
    for (const Case& c : cases) {
        CRand rng(7);
        const int low = c.min;
        const int high = c.max < 0 ? 0 : c.max;
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            int value = rng.GetRandom(c.min, c.max);
            ASSERT_GE(value, low);
            ASSERT_LE(value, high);
            seen.insert(value);
        }
        EXPECT_EQ(static_cast<int>(seen.size()), high - low + 1) << c.min << " " << c.max;
    }
}

TEST(CRandTest, SpansBeyondIntStayInRange) {
    // Each span is wider than an int can count; the sanitizer build checks the arithmetic.
    CRand rng(3);
    for (int i = 0; i < 200; ++i) {
        EXPECT_GE(rng.GetRandom(-1000, INT_MAX), -1000);
        EXPECT_LE(rng.GetRandom(INT_MIN, -7), 0);  // the negative upper bound counts as 0
        EXPECT_GE(rng.GetRandom(INT_MAX - 1, INT_MAX), INT_MAX - 1);
    }
}

TEST(CRandTest, EveryConstructionReseedsTheSharedGenerator) {
    CRand first(1234);
    std::vector<int> drawn;
    for (int i = 0; i < 10; ++i) drawn.push_back(first.GetRandom(0, 1000000));
    CRand second(1234);  // another object, the same generator
    std::vector<int> again;
    for (int i = 0; i < 10; ++i) again.push_back(first.GetRandom(0, 1000000));
    EXPECT_EQ(again, drawn);

    // The default constructor seeds from the clock in whole seconds; retried should the second
    // change in between.
    bool compared = false;
    for (int attempt = 0; attempt < 5 && !compared; ++attempt) {
        std::time_t before = std::time(nullptr);
        CRand clocked;
        std::vector<int> fromClock = nextValues();
        if (std::time(nullptr) != before) continue;
        CRand(static_cast<unsigned int>(before));
        EXPECT_EQ(nextValues(), fromClock);
        compared = true;
    }
    EXPECT_TRUE(compared);
}

TEST(CRandTest, AClockReseedAfterADrawRestartsTheSequence) {
    // Reseeding with the same second is skipped only while nothing was drawn; after a draw the
    // next construction must put the sequence back at its start.
    bool compared = false;
    for (int attempt = 0; attempt < 5 && !compared; ++attempt) {
        std::time_t before = std::time(nullptr);
        CRand first;
        std::vector<int> drawn;
        for (int i = 0; i < 5; ++i) drawn.push_back(first.GetRandom(0, 1000000));
        CRand second;
        CRand third;  // nothing drawn since second: the sequence stays at its start
        std::vector<int> again;
        for (int i = 0; i < 5; ++i) again.push_back(third.GetRandom(0, 1000000));
        if (std::time(nullptr) != before) continue;
        EXPECT_EQ(again, drawn);
        compared = true;
    }
    EXPECT_TRUE(compared);
}

}  // namespace
