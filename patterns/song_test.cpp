/*
 * Checks how a song grows, plays and destroys its tree: sub-patterns in the order added, then the
 * root, with names looked up among the song's own records. Growing must fail for missing parts,
 * unreadable text, alias cycles the root can reach and trees that are too deep or too large.
 * Recorders placed as sub-patterns or as the root count calls and deletions, which tells sharing
 * by reference apart from ownership. The captured output shows what each failure says.
 */
#include "patterns/song.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/capture_stdout.h"
#include "tests/recording_pattern.h"

namespace {

using Names = std::vector<std::string>;

// A song built as the playlist reader builds one: wrappers of text, plus recorders that stand in
// for sub-patterns whose playing the tests watch.
class SongTest : public ::testing::Test {
protected:
    SongTest() : song(new Song) {}

    // The constructors take pointers to strings, hence the local copies; they need to live only
    // for this call.
    void sub(const std::string& name, const std::string& text) {
        std::string copy = text;
        std::string key = name;
        song->addSubpatterns(&key, new Pattern(&copy));
    }
    // The song owns the recorder, so the returned pointer is good only until the song is reset.
    RecordingPattern* recorder(const std::string& name) {
        RecordingPattern* pattern = new RecordingPattern(name, &recording);
        std::string key = name;
        song->addSubpatterns(&key, pattern);
        return pattern;
    }
    // Plain assignment does not delete an earlier root, so this is meant for a song that has none
    // yet.
    void main(const std::string& text) {
        std::string copy = text;
        song->pattern = new Pattern(&copy);
    }
    bool grow(std::string* output = nullptr) {
        CaptureStdout out;
        bool grown = song->growTree();
        if (output != nullptr) *output = out.text();
        return grown;
    }

    // Declared before the song and so destroyed after it: recorders write their deletions here
    // while the song is being torn down.
    Recording recording;
    std::unique_ptr<Song> song;
};

TEST_F(SongTest, SubPatternsMayReferToLaterOnesAndGrowOnce) {
    sub("a", "(b,0)");
    RecordingPattern* b = recorder("b");
    main("a,b,a");
    ASSERT_TRUE(grow());
    EXPECT_EQ(b->grows, 1) << "grown by the song, once, however often it is referred to";
    song->pattern->play();
    // Each a plays b through its group and the middle item plays b directly, which makes three
    // plays from one node.
    EXPECT_EQ(recording.plays, (Names{"b", "b", "b"}));
    song->pattern->setPosition4Note(12, 34);
    EXPECT_EQ(b->positions, 3) << "the position reaches it through every reference";

    song.reset();
    EXPECT_EQ(recording.deletions, (Names{"b"})) << "deleted once, by its record";
}

TEST_F(SongTest, DestroysRecordsInOrderThenTheRoot) {
    recorder("a");
    recorder("b");
    song->pattern = new RecordingPattern("root", &recording);
    song.reset();
    EXPECT_EQ(recording.deletions, (Names{"a", "b", "root"}));
}

TEST_F(SongTest, DuplicateNamesAreAllGrownAndTheFirstIsFound) {
    RecordingPattern* first = new RecordingPattern("first", &recording);
    RecordingPattern* second = new RecordingPattern("second", &recording);
    std::string x = "x";
    song->addSubpatterns(&x, first);
    song->addSubpatterns(&x, second);
    // Both references find the first x. The second is never played, but it is still grown because
    // growing goes through the records and not through the names used.
    main("x,x");
    ASSERT_TRUE(grow());
    EXPECT_EQ(first->grows, 1);
    EXPECT_EQ(second->grows, 1);
    song->pattern->play();
    EXPECT_EQ(recording.plays, (Names{"first", "first"}));
}

TEST_F(SongTest, GrowingFailsWithoutSubPatternsOrRoot) {
    // No sub-pattern: the root is not grown at all.
    song->pattern = new RecordingPattern("root", &recording);
    EXPECT_FALSE(grow());
    EXPECT_EQ(static_cast<RecordingPattern*>(song->pattern)->grows, 0);

    // No root: the sub-patterns are grown, then the song fails.
    song.reset(new Song);
    RecordingPattern* a = recorder("a");
    std::string output;
    EXPECT_FALSE(grow(&output));
    EXPECT_EQ(a->grows, 1);
    // A missing root makes the song fail without a message, so a caller learns of it from the
    // result alone.
    EXPECT_EQ(output, "");
}

TEST_F(SongTest, FailingSubPatternLeavesTheRestUngrown) {
    RecordingPattern* a = recorder("a");
    sub("b", "nothing");
    RecordingPattern* c = recorder("c");
    song->pattern = new RecordingPattern("root", &recording);
    std::string output;
    EXPECT_FALSE(grow(&output));
    EXPECT_EQ(output, "can't understand as Pattern Object \"nothing\"\n");
    // Records grow in the order they were added, so a is done before b fails, and neither c nor
    // the root is reached.
    EXPECT_EQ(a->grows, 1);
    EXPECT_EQ(c->grows, 0);
    EXPECT_EQ(static_cast<RecordingPattern*>(song->pattern)->grows, 0);
}

TEST_F(SongTest, NamesResolveWithinTheirOwnSongAndCaseSensitively) {
    recorder("x");
    main("x");
    ASSERT_TRUE(grow());

    // The fixture's song, which has an x, is still alive here; the lookup must not find it from
    // another song.
    Song other;
    std::string y = "y", xText = "x", upperText = "X";
    other.addSubpatterns(&y, new RecordingPattern("y", &recording));
    other.pattern = new Pattern(&xText);
    CaptureStdout out;
    EXPECT_FALSE(other.growTree());
    EXPECT_EQ(out.text(), "can't understand as Pattern Object \"x\"\n");

    Song capital;
    capital.addSubpatterns(&xText, new RecordingPattern("x2", &recording));
    capital.pattern = new Pattern(&upperText);
    EXPECT_FALSE(capital.growTree());
}

TEST_F(SongTest, ReachableAliasCyclesAreRefused) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> subs;
        const char* root;
        const char* named;
    };
    // A reference closes a cycle wherever it stands, even inside a weighted choice that might not
    // pick it. The message names the sub-pattern at which the path from the root enters the cycle:
    // in the last case the root reaches b, then c, d and b again, so b is named and the harmless a
    // is not.
    const Case cases[] = {
        {{{"a", "a"}}, "a", "a"},
        {{{"a", "0,a"}}, "a", "a"},
        {{{"a", "x:a=1:1"}, {"x", "0"}}, "0,a", "a"},
        {{{"a", "b"}, {"b", "(c,0)"}, {"c", "0:(0,a)=1:1"}}, "a", "a"},
        {{{"a", "0"}, {"b", "c"}, {"c", "d"}, {"d", "b"}}, "a,b", "b"},
    };
    for (const Case& c : cases) {
        song.reset(new Song);
        for (const auto& s : c.subs) sub(s.first, s.second);
        main(c.root);
        std::string output;
        EXPECT_FALSE(grow(&output)) << c.root;
        EXPECT_EQ(output, std::string("sub-pattern \"") + c.named + "\" refers to itself\n")
            << c.root;
    }
}

// The song still grows the looping sub-pattern itself, but positioning and playing start at the
// root, which leads only to x, so neither can recurse without end.
TEST_F(SongTest, UnreachableCycleIsHarmless) {
    sub("loop", "(0,loop)");
    recorder("x");
    main("x");
    ASSERT_TRUE(grow());
    song->pattern->setPosition4Note(1, 2);
    song->pattern->play();
    EXPECT_EQ(recording.plays, (Names{"x"}));
}

class SongDepthTest : public SongTest {
protected:
    // Sub-patterns prefix0 .. prefix(n-1), each referring to the next, the last to x.
    void chain(const std::string& prefix, int n) {
        // With n = 3 and prefix s this adds s0 for s1, s1 for s2 and s2 for x.
        for (int i = 0; i < n; ++i) {
            sub(prefix + std::to_string(i), i + 1 < n ? prefix + std::to_string(i + 1) : "x");
        }
    }
};

TEST_F(SongDepthTest, AliasChainCountsEveryHop) {
    // The root wrapper, one wrapper per link, then the recorder: n links make n + 1 levels.
    recorder("x");
    // 999 links and the root wrapper make 1000 levels, the deepest tree accepted. It is also
    // positioned and played, since both recurse through every level. The second song has one link
    // more and is refused.
    chain("s", kMaxTreeDepth - 1);
    main("s0");
    ASSERT_TRUE(grow());
    song->pattern->setPosition4Note(5, 6);
    song->pattern->play();
    EXPECT_EQ(recording.plays, (Names{"x"}));

    song.reset(new Song);
    recorder("x");
    chain("s", kMaxTreeDepth);
    main("s0");
    std::string output;
    EXPECT_FALSE(grow(&output));
    EXPECT_EQ(output, "Pattern tree deeper than 1000 levels\n");
}

TEST_F(SongDepthTest, SharedSubPatternIsMeasuredOnItsDeepestPath) {
    // c0 is first met one level below the root's items, then through h one level deeper: a
    // check that remembered shared nodes only as "seen" would miss the longer path.
    recorder("x");
    chain("c", kMaxTreeDepth - 2);
    // In this first song h is present but the root does not refer to it, so the longer path
    // through it must not count.
    sub("h", "c0");
    main("c0");
    ASSERT_TRUE(grow()) << "root, c0 .. c997: exactly the bound";

    song.reset(new Song);
    recorder("x");
    chain("c", kMaxTreeDepth - 2);
    sub("h", "c0");
    main("c0,h");
    std::string output;
    EXPECT_FALSE(grow(&output));
    EXPECT_EQ(output, "Pattern tree deeper than 1000 levels\n");
}

TEST_F(SongDepthTest, SharingIsWalkedOnce) {
    // Each level refers twice to the next: 2^60 paths, which only a check that visits every
    // shared node once can get through.
    recorder("x");
    const int levels = 60;
    for (int i = 0; i < levels; ++i) {
        std::string next = i + 1 < levels ? "d" + std::to_string(i + 1) : "x";
        sub("d" + std::to_string(i), next + "," + next);
    }
    main("d0");
    // Only growing is tested: playing this tree would follow every path and play x 2^60 times.
    EXPECT_TRUE(grow());
}

TEST_F(SongDepthTest, HostileDepthIsRefusedWithoutCrashing) {
    recorder("x");
    // The refusal has to come from a check that does not itself recurse once per link, or a chain
    // this long could exhaust the stack.
    chain("s", 100000);
    main("s0");
    std::string output;
    EXPECT_FALSE(grow(&output));
    EXPECT_EQ(output, "Pattern tree deeper than 1000 levels\n");

    // 100,000 nested groups: growing stops once the levels' copies of the text reach their bound,
    // each level then reports its failure.
    song.reset(new Song);
    recorder("x");
    std::string nested;
    // Each level adds three characters here and one closing parenthesis below, 400,001 in all.
    // With a copy of the remaining text at every level, the copies would come to about 20 GB.
    for (int i = 0; i < 100000; ++i) nested += "x,(";
    nested += "x";
    nested += std::string(100000, ')');
    main(nested);
    EXPECT_FALSE(grow(&output));
    // Only the first line is compared, 40 characters with its line break, because a varying number
    // of failure lines follows it.
    EXPECT_EQ(output.compare(0, 40, "Pattern trees larger than 64 MB of text\n"), 0)
        << output.substr(0, 80);
    song.reset();
    // One x comes from each of the two songs: the first was deleted when the song was replaced,
    // the second just now, although both trees were refused.
    EXPECT_EQ(recording.deletions, (Names{"x", "x"}));
}

}  // namespace
