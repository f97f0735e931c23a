/*
 * Checks the vocabulary with tables of cases, each run through one loop: numbers written as text,
 * messages decoded and formatted again, and song names matched against patterns. The tests share
 * no state, so a case can be added to one table without touching the others.
 */
#include "control/vocabulary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

TEST(VocabularyTest, WritesNumbersInTheFewestDigitsThatReadBackTheSame) {
    struct Case {
        float value;
        const char* text;
    };
    // Covers both branches of formatNumber: 360000000 is whole and below 1e9, so it keeps all its
    // digits, while 1e-7f goes through "%g". Minus zero needs its case here because the sweep
    // below compares values, and -0 equals 0.
    const Case cases[] = {{-6, "-6"},
                          {30, "30"},
                          {0.05f, "0.05"},
                          {-95.5f, "-95.5"},
                          {0, "0"},
                          {1e-7f, "1e-07"},
                          {1.0f / 3, "0.33333334"},
                          {360000000, "360000000"},
                          {24, "24"},
                          {-0.0f, "-0"},
                          {-96, "-96"}};
    for (const Case& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << c.value;

    // And every float32 of a wide sweep reads back as itself.
    for (std::uint32_t bits = 0; bits < 0x7f800000u; bits += 0x10001u) {
        float value = 0;
        // The step of 0x10001 moves the upper and lower halves of the bits together, so exponents
        // and low mantissa bits both vary, from zero and the subnormals up to just short of
        // infinity at 0x7f800000.
        std::memcpy(&value, &bits, sizeof value);
        // The sign bit stays clear throughout the sweep, so the negative numbers come from here.
        for (float signedValue : {value, -value}) {
            const std::string text = formatNumber(signedValue);
            ASSERT_EQ(std::strtof(text.c_str(), nullptr), signedValue) << text;
        }
    }
}

TEST(VocabularyTest, FormatsEveryCommandAsItsAddressAndArgumentsAndReadsThemBack) {
    struct Case {
        const char* address;
        std::vector<Argument> arguments;
        const char* formatted;
    };
    // The float 9000 must come out as a whole port, and the second 0 of rain's gain must survive,
    // as a length of 0 differs from none.
    const Case cases[] = {
        {"/quellvar/gain", {{'i', -6, ""}}, "/quellvar/gain -6"},
        {"/quellvar/gain", {{'f', -6.5, ""}, {'f', 0.05f, ""}}, "/quellvar/gain -6.5 0.05"},
        {"/quellvar/fade_out", {}, "/quellvar/fade_out"},
        {"/quellvar/fade_out", {{'i', 30, ""}}, "/quellvar/fade_out 30"},
        {"/quellvar/quit", {}, "/quellvar/quit"},
        {"/quellvar/reload", {}, "/quellvar/reload"},
        {"/quellvar/status", {}, "/quellvar/status"},
        {"/quellvar/subscribe", {}, "/quellvar/subscribe"},
        {"/quellvar/subscribe", {{'f', 9000, ""}}, "/quellvar/subscribe 9000"},
        {"/quellvar/unsubscribe", {{'i', 9000, ""}}, "/quellvar/unsubscribe 9000"},
        {"/quellvar/song/rain/gain", {{'i', 0, ""}, {'i', 0, ""}}, "/quellvar/song/rain/gain 0 0"},
        {"/quellvar/song/r*/mute", {}, "/quellvar/song/r*/mute"},
        {"/quellvar/song/rain/unmute", {}, "/quellvar/song/rain/unmute"},
        {"/quellvar/song/rain/solo", {}, "/quellvar/song/rain/solo"},
        {"/quellvar/song/rain/unsolo", {}, "/quellvar/song/rain/unsolo"},
        {"/quellvar/song/rain/start", {}, "/quellvar/song/rain/start"},
        {"/quellvar/song/rain/stop", {}, "/quellvar/song/rain/stop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formatted);
        Command command;
        std::string reason;
        // Ends the test on a refusal, after which command would still hold its defaults and the
        // checks below would say nothing about the case.
        ASSERT_TRUE(decodeCommand(c.address, c.arguments, &command, &reason)) << reason;
        EXPECT_EQ(formatCommand(command), c.formatted);
        EXPECT_EQ(commandAddress(command), c.address);
    }
}

TEST(VocabularyTest, SongsMatchTheirNameOrAnOscPattern) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // A pattern has to cover the whole name, case included: "rain" refuses "rainfall" and "Rain",
    // and "r?in" refuses "rin" because "?" stands for exactly one character.
    const Case cases[] = {
        {"rain", "rain", true},
        {"rain", "rainfall", false},
        {"rain", "Rain", false},
        {"*", "rain", true},
        {"r*", "rain", true},
        {"r*", "wind", false},
        {"r?in", "rain", true},
        {"r?in", "rin", false},
        {"[a-m]*", "birds", true},
        {"[a-m]*", "wind", false},
        {"[!a-m]*", "wind", true},
        {"{rain,wind}", "wind", true},
        {"{rain,wind}", "birds", false},
        {"*_{1,2}", "bell_2", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(songMatches(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
    }
}

}  // namespace
