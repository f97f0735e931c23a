/*
 * Checks rests from text to waiting: which texts count as random rests, what length or bounds
 * growing reads, and which delays playing asks for. A fake clock records each delay instead of
 * sleeping, so slices and stops can be compared exactly. The stop flag is set before a rest or
 * from the clock's hook during one, which fixes the moment a stop arrives.
 */
#include "patterns/rest.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "grammar/expression_parser.h"
#include "patterns/song_time.h"
#include "tests/fake_play_clock.h"
#include "tests/thread_stop_flag.h"

namespace {

using Delays = std::vector<std::uint32_t>;

class RestTest : public ::testing::Test {
protected:
    // Runs once the clock and the stop flag are constructed. Song time is kept per thread and
    // would otherwise carry over from the test before.
    void SetUp() override { startSongTime(0, nullptr); }

    FakePlayClock clock;
    ThreadStopFlag stop;
};

TEST(RestRecogniserTest, RandomRestIsDigitsToDigits) {
    struct Case {
        std::string text;
        bool randomRest;
    };
    // The bounds may come in either order, since growing sorts them. Whatever follows the first
    // \"to\" need not be a number: 10toto is accepted, and such a bound reads as 0.
    const Case cases[] = {
        {"10to20", true},   {"20to10", true},  {"0to0", true},        {"10toto", true},
        {"10to", false},    {"to10", false},   {"10to20to30", false}, {"-10to20", false},
        {"10to+20", false}, {"10TO20", false}, {"\"12to34\"", false}, {"1.5to2", false},
        {"", false},        {"1020", false},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(isRandomRest(&text), c.randomRest) << c.text;
        // The recogniser takes a pointer to the text but must leave the text as it was.
        EXPECT_EQ(text, c.text);
    }
}

TEST(RestGrowTest, ReadsItsLengthSaturatingLongDigitStrings) {
    struct Case {
        std::string text;
        unsigned int msec;
    };
    // No text makes growing fail: an empty one gives a rest of 0 ms, and a number too long for an
    // int stops at INT_MAX.
    const Case cases[] = {
        {"250", 250},
        {"007", 7},
        {"", 0},
        {"2147483647", INT_MAX},
        {"99999999999999999999", INT_MAX},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        Rest rest(&text);
        EXPECT_TRUE(rest.growTree());
        EXPECT_EQ(rest.getMsec(), c.msec) << c.text;
    }
}

TEST_F(RestTest, WaitsInSlicesAndLooksAtTheStopFlagBeforeFullSlicesOnly) {
    constexpr int kNever = -1;
    struct Case {
        std::string text;
        int stopAfterDelay;  // 0: already set when the rest starts
        Delays delays;
    };
    // 1200 ms is two full slices and a remainder of 200. A rest of 499 has no full slice, so
    // nothing looks at the flag, and 1000 still ends with a wait of 0 for its empty remainder. The
    // saturated length is over four million slices, which only the stop keeps from being played
    // out.
    const Case cases[] = {
        {"1200", kNever, {500, 500, 200}},
        {"1200", 1, {500}},            // the remainder is skipped with the second slice
        {"1200", 2, {500, 500, 200}},  // no look at the flag before the remainder
        {"1200", 0, {}},
        {"1000", kNever, {500, 500, 0}},
        {"499", kNever, {499}},
        {"499", 0, {499}},  // one uninterruptible wait
        {"0", kNever, {0}},
        {"99999999999", 1, {500}},  // a saturated length still ends with a stop
    };
    for (const Case& c : cases) {
        clock.delays.clear();
        stop.stopAllThread = c.stopAfterDelay == 0;
        // Delays are numbered from 1, so kNever matches none of them. The flag goes up once that
        // delay is recorded, and the rest sees it before its next full slice.
        clock.afterDelay = [&c, this](int number) {
            if (number == c.stopAfterDelay) stop.stopAllThread = true;
        };
        std::string text = c.text;
        Rest rest(&text);
        rest.growTree();
        rest.play();
        EXPECT_EQ(clock.delays, c.delays) << c.text << " stop " << c.stopAfterDelay;
    }
}

TEST_F(RestTest, RandomRestDrawsBetweenItsBoundsInEitherOrder) {
    struct Case {
        std::string text;
        int min;
        int max;
    };
    const Case cases[] = {
        {"10to30", 10, 30}, {"30to10", 10, 30}, {"25to25", 25, 25}, {"40toto", 0, 40}};
    for (const Case& c : cases) {
        std::string text = c.text;
        RandomRest rest(&text);
        ASSERT_TRUE(rest.growTree());
        EXPECT_EQ(rest.getMinMsec(), c.min) << c.text;
        EXPECT_EQ(rest.getMaxMsec(), c.max) << c.text;

        std::set<unsigned int> drawn;
        for (int i = 0; i < 200; ++i) {
            clock.delays.clear();
            rest.play();
            const unsigned int msec = rest.getMsec();
            EXPECT_GE(msec, unsigned(c.min)) << c.text;
            EXPECT_LE(msec, unsigned(c.max)) << c.text;
            // Every bound here is below 500, so a rest is a single remainder wait of exactly the
            // drawn length, even when that is 0.
            EXPECT_EQ(clock.delays, Delays{msec}) << c.text;
            drawn.insert(msec);
        }
        // 200 draws from a range of 21 or more values all alike would mean no draw at all.
        if (c.min != c.max) {
            EXPECT_GT(drawn.size(), 1u) << c.text;
        }
    }
}

TEST_F(RestTest, RandomRestDrawsEvenWhenStoppedButDoesNotWait) {
    std::string text = "30to10";
    RandomRest rest(&text);
    rest.growTree();
    stop.stopAllThread = true;
    rest.play();
    // The length is 0 until the first draw, so a value within the bounds proves that a draw took
    // place.
    EXPECT_GE(rest.getMsec(), 10u);
    EXPECT_LE(rest.getMsec(), 30u);
    EXPECT_EQ(clock.delays, Delays{});
}

}  // namespace
