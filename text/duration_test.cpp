/*
 * Runs parseDuration and parseDurationOrZero over tables of texts, checking both the answer and
 * the output value. Each row starts with 7 in the output, a length that no accepted row yields, so
 * a refusal that writes to it shows. The two parsers differ here over a length of 0: the first
 * tests expect it to be refused, the last expects it to be read.
 */
#include "text/duration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(DurationTest, ReadsSecondsMinutesHoursAndTheirCombinations) {
    struct Case {
        std::string text;
        std::uint64_t millis;
    };
    // Parts add up: "2m15.5s" is 120000 + 15500 = 135500. A number alone counts as seconds,
    // fraction included, so "1.5" is 1500.
    const Case cases[] = {
        {"90", 90000},      {"90s", 90000},      {"10m", 600000},     {"1h", 3600000},
        {"250ms", 250},     {"1.5", 1500},       {"1.5m", 90000},     {"0.25s", 250},
        {"1h30m", 5400000}, {"2m15.5s", 135500}, {"1h0m1s", 3601000}, {"1s500ms", 1500},
        {"0.0004s", 0},  // rounds to nothing: refused below
    };
    for (const Case& c : cases) {
        std::uint64_t millis = 7;
        const bool read = parseDuration(c.text, &millis);
        // An expected 0 marks a refusal: 0.0004 s is 0.4 ms, which rounds to 0, so the call must
        // return false and leave the 7.
        EXPECT_EQ(read, c.millis != 0) << c.text;
        EXPECT_EQ(millis, c.millis != 0 ? c.millis : 7u) << c.text;
    }
}

TEST(DurationTest, RefusesAnythingElse) {
    // "100001h" is one hour past kMaxDurationHours. 5124095577 hours are 18446744077200000000
    // microseconds, just over 2^64; cut to 64 bits they would pass for about 58 minutes.
    const char* cases[] = {"",
                           "s",
                           "-5s",
                           "5 s",
                           "5x",
                           "1.s",
                           ".5s",
                           "0",
                           "0s",
                           "30m1h",
                           "1m1m",
                           "1h30",
                           "10mm",
                           "5sm",
                           "1e3",
                           "+5",
                           "999999999999999s",
                           "100001h",
                           "5124095577h",  // wraps 64 bits when multiplied out
                           "999999999999h",
                           "1h 30m"};
    for (const char* text : cases) {
        std::uint64_t millis = 7;
        EXPECT_FALSE(parseDuration(text, &millis)) << text;
        EXPECT_EQ(millis, 7u) << text;
    }
}

TEST(DurationTest, OrZeroTakesNothingAsAMomentAndRefusesTheRest) {
    struct Case {
        std::string text;
        bool read;
        std::uint64_t millis;
    };
    // Rows that are refused expect the starting 7. "0.0004s" is accepted here as 0, while a sign
    // is refused even before a zero.
    const Case cases[] = {{"0", true, 0},       {"0s", true, 0},        {"0m0s", true, 0},
                          {"0.0004s", true, 0}, {"1m30s", true, 90000}, {"", false, 7},
                          {"-0s", false, 7},    {"0x", false, 7},       {"100001h", false, 7}};
    for (const Case& c : cases) {
        std::uint64_t millis = 7;
        EXPECT_EQ(parseDurationOrZero(c.text, &millis), c.read) << c.text;
        EXPECT_EQ(millis, c.millis) << c.text;
    }
}

}  // namespace
