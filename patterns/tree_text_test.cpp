// The bound on the text that grown trees hold: a long text nested deep is refused early, and the
// text of deleted trees counts no more.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "patterns/pattern.h"
#include "tests/capture_stdout.h"
#include "tests/recording_pattern.h"

namespace {

const std::string kTooLarge = "Pattern trees larger than 64 MB of text\n";
const std::string kItemFailed = "MultiPattern::growTree Error\n";

// levels nested multi-patterns "0,(0,(...))" around one rest written with digits zeros. Every
// level's wrapper holds the whole text below it, about digits + 3 * levels bytes.
std::string nested(int levels, std::size_t digits) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "0,(";
    text += std::string(digits, '0');
    text += std::string(static_cast<std::size_t>(levels), ')');
    return text;
}

int count(const std::string& text, const std::string& line) {
    int n = 0;
    for (std::size_t p = text.find(line); p != std::string::npos; p = text.find(line, p + 1)) ++n;
    return n;
}

std::unique_ptr<Pattern> grow(const std::string& text, bool* grown, std::string* output) {
    std::string copy = text;
    std::unique_ptr<Pattern> root(new Pattern(&copy));
    CaptureStdout out;
    *grown = growAlone(root.get());
    *output = out.text();
    return root;
}

TEST(TreeTextTest, HundredThousandNestedGroupsAreRefusedLongBeforeTheDepthBound) {
    // Kept to the depth bound alone, these 400 KB would be held a thousand times over.
    bool grown = true;
    std::string output;
    std::unique_ptr<Pattern> root = grow(nested(100000, 1), &grown, &output);
    EXPECT_FALSE(grown);
    ASSERT_EQ(output.compare(0, kTooLarge.size(), kTooLarge), 0) << output.substr(0, 80);
    // One line per level reached: about 64 MB / 400 KB of them, so neither the first long level
    // is refused nor the thousandth reached.
    const int levels = count(output, kItemFailed);
    EXPECT_GT(levels, 100);
    EXPECT_LT(levels, 200);
}

TEST(TreeTextTest, OnlyTheTextOfLiveTreesCounts) {
    // Trees of about 35 MB (250 levels over 140 KB) and 50 MB (over 200 KB).
    const std::string smaller = nested(250, 140000);
    const std::string larger = nested(250, 200000);
    bool grown = false;
    std::string output;
    std::unique_ptr<Pattern> first = grow(smaller, &grown, &output);
    ASSERT_TRUE(grown) << output.substr(0, 80);
    std::unique_ptr<Pattern> second = grow(smaller, &grown, &output);
    EXPECT_FALSE(grown);
    EXPECT_EQ(output.compare(0, kTooLarge.size(), kTooLarge), 0) << output.substr(0, 80);

    // Text still counted for either of them, the first tree or the refused tree's grown levels,
    // would leave too little for the larger tree.
    second.reset();
    first.reset();
    std::unique_ptr<Pattern> third = grow(larger, &grown, &output);
    EXPECT_TRUE(grown) << output.substr(0, 80);
}

}  // namespace
