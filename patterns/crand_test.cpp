#include "patterns/crand.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

// The next few draws of the calling thread's generator.
std::vector<int> nextDraws(int count = 5) {
    CRand rng;
    std::vector<int> values;
    for (int i = 0; i < count; ++i) values.push_back(rng.GetRandom(0, 1000000));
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
        const std::vector<int> expected = nextDraws();
        CRand rng(99);
        EXPECT_EQ(rng.GetRandom(c.min, c.max), c.result) << c.min << " " << c.max;
        EXPECT_EQ(nextDraws(), expected) << "the generator moved for " << c.min << " " << c.max;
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

TEST(CRandTest, ADrawIsTheStandardGeneratorsOutputTakenModuloTheSpan) {
    struct Case {
        int min, max;
    };
    const Case cases[] = {{0, 9}, {-3, 1000}, {INT_MIN, 0}, {0, INT_MAX}};
    for (const Case& c : cases) {
        std::mt19937 reference(2026);
        CRand rng(2026);
        const std::int64_t span = static_cast<std::int64_t>(c.max) - c.min + 1;
        for (int i = 0; i < 100; ++i) {
            const std::int64_t expected = c.min + static_cast<std::int64_t>(reference()) % span;
            ASSERT_EQ(rng.GetRandom(c.min, c.max), expected) << c.min << " " << c.max;
        }
    }
}

TEST(CRandTest, StreamSeedsAreFixedAndDistinct) {
    // std::seed_seq's algorithm is the standard's, so these hold for every conforming library
    // (checked against the algorithm written out by hand): a scene played with --seed 1 makes
    // the same choices on every machine.
    EXPECT_EQ(streamSeed(1, 0), 2384021508u);
    EXPECT_EQ(streamSeed(1, 1), 1624506621u);
    EXPECT_EQ(streamSeed(2, 1), 3110966190u);
    std::set<std::uint32_t> seeds;
    for (std::uint32_t scene = 0; scene < 20; ++scene) {
        for (std::uint32_t stream = 0; stream < 20; ++stream) {
            seeds.insert(streamSeed(scene, stream));
        }
    }
    EXPECT_EQ(seeds.size(), 400u);
}

TEST(CRandTest, EveryThreadDrawsFromItsOwnGenerator) {
    // Two threads seeded alike draw alike, however their draws interleave; a third thread's
    // seeding and draws change neither, nor the calling thread's sequence.
    CRand(5);
    const std::vector<int> mainExpected = nextDraws(1000);
    CRand(5);

    std::vector<int> first, second, other;
    auto draw = [](std::uint32_t seed, std::vector<int>* values) {
        seedThreadGenerator(seed);
        *values = nextDraws(1000);
    };
    std::thread a(draw, 42u, &first);
    std::thread b(draw, 42u, &second);
    std::thread c(draw, 43u, &other);
    std::vector<int> mainDrawn = nextDraws(1000);
    a.join();
    b.join();
    c.join();

    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
    EXPECT_EQ(mainDrawn, mainExpected);
    seedThreadGenerator(42);
    EXPECT_EQ(nextDraws(1000), first);
}

TEST(CRandTest, ConstructingWithoutASeedLeavesTheSequenceWhereItIs) {
    CRand(11);
    const std::vector<int> expected = nextDraws(10);
    CRand(11);
    std::vector<int> drawn = nextDraws(5);
    CRand another;  // as every random rest and choice constructs one while trees grow
    for (int value : nextDraws(5)) drawn.push_back(value);
    EXPECT_EQ(drawn, expected);
}

TEST(CRandTest, ClockSeedsDifferFromCallToCall) {
    // The finer time differs between two calls even within one microsecond's reach of each
    // other; the process id is what separates copies started at once (tested on the program).
    EXPECT_NE(clockSceneSeed(), clockSceneSeed());
}

}  // namespace
