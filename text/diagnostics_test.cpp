/*
 * Checks that errorLineExcerpt returns lines up to kLongestErrorLine unchanged and cuts longer
 * ones to exactly that length, tail included.
 */
#include "text/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ErrorLineExcerpt, KeepsAShortLineAndCutsALongOneSayingItsLength) {
    struct Case {
        std::size_t length;
        bool cut;
    };
    // The limit and one byte more pin the edge of the cut; 4 << 20 is 4194304, whose seven digits
    // make the tail longer and the kept part shorter.
    const std::vector<Case> cases = {{0, false},
                                     {80, false},
                                     {kLongestErrorLine, false},
                                     {kLongestErrorLine + 1, true},
                                     {4 << 20, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("a line of " + std::to_string(c.length) + " bytes");
        const std::string line(c.length, '(');
        const std::string shown = errorLineExcerpt(line);
        if (!c.cut) {
            EXPECT_EQ(shown, line);
            continue;
        }
        const std::string tail = " ... (" + std::to_string(c.length) + " bytes in all)";
        EXPECT_EQ(shown, std::string(kLongestErrorLine - tail.size(), '(') + tail);
    }
}

}  // namespace
