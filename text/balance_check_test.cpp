#include "text/balance_check.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

struct Case {
    std::string text;
    std::size_t place;  // kNoPlace: no fault
    bool neverClosed;
};

// What find reports for each case: the place, and whether the parenthesis there is never closed.
template <std::size_t N>
void expectFaults(ParenthesisFault (*find)(std::string_view), const Case (&cases)[N]) {
    for (const Case& c : cases) {
        const ParenthesisFault fault = find(c.text);
        EXPECT_EQ(fault.place, c.place) << c.text;
        if (c.place != kNoPlace) {
            EXPECT_EQ(fault.neverClosed, c.neverClosed) << c.text;
        }
    }
}

TEST(ParenthesisFault, InTheCleanedTextBlamesTheParenthesisThatBreaksTheGrammar) {
    const Case cases[] = {
        {"s=(_main=(a,b);a=1);", kNoPlace, false},
        // Balanced, with a ";" inside a choice: no fault here, that is a warning's business.
        {"s=(_main=(a:b=1;1);a=1);", kNoPlace, false},
        // An expression's "(" reaching over the body's ";" is the one left open.
        {"s=(_main=(a,b;a=1);", 9, true},
        // Without such a ";", the outermost "(" left open.
        {"s=(_main=a;a=1", 2, true},
        {"s=(_main=(a;a=(1)", 9, true},
        {"s=(_main=a);a=1);", 15, false},
        {")", 0, false},
        {"(", 0, true},
    };
    expectFaults(findParenthesisFault, cases);
}

TEST(ParenthesisFault, InTheFilesLinesFindsTheLineThatDoesNotBalance) {
    const std::string harp = "harp = (\n    _main = (a, b;\n    a = 1;\n);\n";
    const std::string extra = "bell = (\n    _main = ring);\n    ring = 1;\n);\n";
    const std::string body = "bell = (\n    _main = ring;\n    ring = 1;\n";
    const Case cases[] = {
        {harp, harp.find("(a"), true},
        {extra, extra.find(");"), false},
        // Every line balances: the fault is the body's, which the lines cannot tell.
        {body, kNoPlace, false},
        // An expression over several lines, a comment with a parenthesis: no fault there.
        {"s = (\n    _main = (a,\n        b); // (\n    x = (1,\n 2\n    );\n);\n", kNoPlace,
         false},
        // A one-line playlist is one run of its own.
        {"s=(_main=(a;a=1);", 9, true},
    };
    expectFaults(findParenthesisFaultInLines, cases);
}

TEST(UnclosedQuote, IsTheOddQuoteOfTheFirstLineWithOne) {
    const std::string paired = "a = \"x.wav;\nb = \"y.wav\";\n";
    const struct {
        std::string file;
        std::size_t place;
    } cases[] = {
        {"a = \"x.wav\";\nb = \"y z.wav\";\n", kNoPlace},
        // Cleaning pairs the first quote with one on the next line; the line tells the truth.
        {paired, 4},
        {"a = \"x.wav\" \"y.wav\" \"z.wav;\n", 20},
        // A quote in a comment is no quote.
        {"a = \"x.wav\"; // say \"hi\n", kNoPlace},
        {"\"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(findUnclosedQuote(c.file), c.place) << c.file;
}

}  // namespace
