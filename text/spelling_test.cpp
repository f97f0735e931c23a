/*
 * Checks the case-insensitive edit-distance test for slips, then the search built on it, which
 * filters candidates by that test and keeps the closest.
 */
#include "text/spelling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Spelling, TellsASlipFromAnotherName) {
    const struct {
        const char* written;
        const char* meant;
        bool slip;
    } cases[] = {
        {"_Main", "_main", true},  {"_MAIN", "_main", true},   {"_params", "_param", true},
        {"_mian", "_main", true},  {"main", "_main", true},    {"_main", "_main", false},
        {"phrse", "phrase", true}, {"pause", "phrase", false}, {"x", "y", false},
        {"X", "x", true},          {"ab", "ac", false},        {"abc", "abd", true},
        {"drums", "drum", true},   {"rain", "wind", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(looksLike(c.written, c.meant), c.slip) << c.written << " for " << c.meant;
    }
}

TEST(Spelling, NearestNameIsTheClosestSlipOrNone) {
    const std::vector<std::string_view> names = {"phrase", "phase", "pause", "bell"};
    // A tie: "phrase" and "phase" are both one edit away, and only a strictly smaller distance
    // replaces the best, so the order of names decides.
    EXPECT_EQ(nearestName("phrse", names), "phrase");
    EXPECT_EQ(nearestName("pahse", names), "phase");
    EXPECT_EQ(nearestName("Bell", names), "bell");
    EXPECT_EQ(nearestName("drum", names), "");
    // At 1000 bytes the name exceeds the limit of 64, so no distance is computed.
    EXPECT_EQ(nearestName(std::string(1000, 'p'), names), "");
}

}  // namespace
