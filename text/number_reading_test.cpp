/*
 * Checks readInteger and addSaturating against tables of expected values, many of them at the ends
 * of int, where a plain conversion or sum would overflow. A trace names the row that fails.
 */
#include "text/number_reading.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

TEST(ReadInteger, ReadsLikeAtoiButSaturates) {
    struct Case {
        std::string text;
        int expected;
    };
    // 2147483648 is one too many for int, but with a minus sign it is exactly INT_MIN. Leading
    // zeros keep the magnitude at 0, so a long text does not saturate by its length alone.
    const std::vector<Case> cases = {
        {"42", 42},
        {"007", 7},
        {"12abc", 12},
        {" \t\n\v\f\r-17x", -17},
        {"+5", 5},
        {"", 0},
        {"abc", 0},
        {"- 5", 0},
        {"++1", 0},
        {"1 2", 1},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"-99999999999999999999999", INT_MIN},
        {"00000000000000000000012", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        EXPECT_EQ(readInteger(c.text), c.expected);
    }
}

TEST(AddSaturating, StopsAtTheLimits) {
    struct Case {
        int a;
        int b;
        int expected;
    };
    // Only the sum decides: INT_MAX + INT_MIN uses both limits and still gives a plain -1.
    const std::vector<Case> cases = {
        {2, 3, 5},
        {-2, -3, -5},
        {INT_MAX, 1, INT_MAX},
        {INT_MAX, INT_MAX, INT_MAX},
        {INT_MIN, -1, INT_MIN},
        {INT_MIN, INT_MIN, INT_MIN},
        {INT_MAX, INT_MIN, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " + " + std::to_string(c.b));
        EXPECT_EQ(addSaturating(c.a, c.b), c.expected);
    }
}

}  // namespace
