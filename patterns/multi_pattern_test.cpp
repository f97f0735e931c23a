#include "patterns/multi_pattern.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "grammar/expression_parser.h"
#include "patterns/rest.h"
#include "tests/capture_stdout.h"
#include "tests/recording_pattern.h"
#include "tests/thread_stop_flag.h"

namespace {

using Plays = std::vector<std::string>;

class MultiPatternTest : public RecordedTreeTest {
protected:
    MultiPatternTest() : RecordedTreeTest({"A", "B", "C", "D", "E"}) {}

    // The item wrappers of the multi-pattern the root grew; none when it grew something else.
    std::vector<const Pattern*> rootItems() const {
        const MultiPattern* multi = dynamic_cast<const MultiPattern*>(root->getChild());
        if (multi == nullptr) return {};
        return {multi->getPatterns().begin(), multi->getPatterns().end()};
    }
};

TEST_F(MultiPatternTest, PlaysItemsInTheOrderOfTheText) {
    struct Case {
        const char* text;
        Plays plays;
    };
    const Case cases[] = {
        {"A,B", {"A", "B"}},
        {"B,A,B", {"B", "A", "B"}},
        {",A,B", {"A", "B"}},
        {"A,B,", {"A", "B"}},
        {"A,,B", {"A", "B"}},  // the empty item is a rest of 0 ms
        {"(A,B),C", {"A", "B", "C"}},
        {"((A),(B))", {"A", "B"}},
        {"A,B:C=0:1,D", {"A", "C", "D"}},  // a probability pattern needs no parentheses here
    };
    for (const Case& c : cases) {
        recording.plays.clear();
        grow(c.text);
        ASSERT_TRUE(grown) << c.text;
        root->play();
        EXPECT_EQ(recording.plays, c.plays) << c.text;
    }
}

TEST_F(MultiPatternTest, GrowsOneWrapperPerItem) {
    grow("A,,(B,C)");
    ASSERT_TRUE(grown);
    const std::vector<const Pattern*> items = rootItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->getChild(), recorders[0]);
    const Rest* empty = dynamic_cast<const Rest*>(items[1]->getChild());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getMsec(), 0u);
    const MultiPattern* nested = dynamic_cast<const MultiPattern*>(items[2]->getChild());
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->getPatterns().size(), 2u);
}

TEST_F(MultiPatternTest, GrowsItsOwnTextWhateverWasClassifiedLast) {
    std::string other = "C,D";
    ASSERT_TRUE(isMultiPattern(&other));
    std::string text = "A,B";
    Pattern multi(&text);
    ASSERT_TRUE(growAlone(&multi, &table));
    multi.play();
    EXPECT_EQ(recording.plays, (Plays{"A", "B"}));
}

TEST_F(MultiPatternTest, FailingItemStopsGrowingWithOneLinePerLevel) {
    struct Case {
        const char* text;
        const char* output;
    };
    const Case cases[] = {
        {"A,bad,B",
         "can't understand as Pattern Object \"bad\"\n"
         "MultiPattern::growTree Error\n"},
        {"A,(B,(C,bad))",
         "can't understand as Pattern Object \"bad\"\n"
         "MultiPattern::growTree Error\n"
         "MultiPattern::growTree Error\n"
         "MultiPattern::growTree Error\n"},
        // A probability pattern on the way up adds no line of its own.
        {"A,B:bad=1:1",
         "can't understand as Pattern Object \"bad\"\n"
         "MultiPattern::growTree Error\n"},
        // The comma cuts the quoted name; its first half keeps only the opening quote.
        {"\"a,b.wav\"",
         "can't understand as Pattern Object \"\"a\"\n"
         "MultiPattern::growTree Error\n"},
        // Two pairs of parentheses keep one: no recogniser accepts the rest.
        {"((A,B))", "can't understand as Pattern Object \"(A,B)\"\n"},
    };
    for (const Case& c : cases) {
        std::string output;
        grow(c.text, &output);
        EXPECT_FALSE(grown) << c.text;
        EXPECT_EQ(output, c.output) << c.text;
    }
}

TEST_F(MultiPatternTest, ItemsAfterAFailureAreCreatedButNotGrown) {
    grow("A,bad,B");
    ASSERT_FALSE(grown);
    const std::vector<const Pattern*> items = rootItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->getChild(), recorders[0]);
    EXPECT_EQ(items[1]->getChild(), nullptr);
    EXPECT_EQ(items[2]->getChild(), nullptr);
    EXPECT_EQ(items[2]->getName(), "B");
    root.reset();  // destroying the partly grown tree must be safe (checked by the sanitizers)
    EXPECT_TRUE(recording.deletions.empty());
}

TEST_F(MultiPatternTest, StopFlagEndsTheWalkBeforeTheNextItem) {
    ThreadStopFlag stop;
    grow("A,B,C,D,E");
    ASSERT_TRUE(grown);
    recorders[1]->onPlay = [&] { stop.stopAllThread = true; };
    root->play();
    EXPECT_EQ(recording.plays, (Plays{"A", "B"}));

    recording.plays.clear();
    root->play();  // the flag is still up: not even the first item starts
    EXPECT_TRUE(recording.plays.empty());

    // A nested walk is stopped too, and the outer one does not go on after it.
    stop.stopAllThread = false;
    recorders[1]->onPlay = nullptr;
    recorders[0]->onPlay = [&] { stop.stopAllThread = true; };
    grow("(A,B),C");
    ASSERT_TRUE(grown);
    root->play();
    EXPECT_EQ(recording.plays, (Plays{"A"}));
}

TEST_F(MultiPatternTest, PositionReachesEveryItem) {
    ThreadStopFlag stop;
    grow("A,(B,C),D:E=1:0");
    ASSERT_TRUE(grown);
    stop.stopAllThread = true;  // positioning does not look at the flag
    root->setPosition4Note(270, 42);
    for (RecordingPattern* recorder : recorders) {
        EXPECT_EQ(recorder->positions, 1) << recorder->recorderName();
        EXPECT_EQ(recorder->angle, 270);
        EXPECT_EQ(recorder->distance, 42);
    }
}

}  // namespace
