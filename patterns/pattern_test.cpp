/*
 * These tests follow text on its way to a playing tree: how it is classified, which node a wrapper
 * gets and whether it owns it, how deep nesting may go, and which place in the playlist each node
 * carries. Wrappers are grown through growAlone or the fixture's grow, with a table of recorders
 * standing in for the song's sub-patterns. The recorders log plays and deletions to a Recording,
 * which is declared before the table so that it outlives them.
 */
#include "patterns/pattern.h"

#include <gtest/gtest.h>

#include <string>

#include "grammar/expression_parser.h"
#include "patterns/multi_pattern.h"
#include "patterns/rest.h"
#include "tests/capture_stdout.h"
#include "tests/recording_pattern.h"
#include "tests/thread_stop_flag.h"

namespace {

TEST(DiagnoseTypeTest, RecognisersAnswerInTheirFixedOrder) {
    struct Case {
        const char* text;
        int kind;
    };
    // Several kinds could claim the same text, so the rows pin down which one wins. Text that fits
    // none of the others falls through to an alias, which is why malformed input such as "a==b" or
    // "-5" is expected as an alias and not as an error at this stage.
    const Case cases[] = {
        {"\"a.wav\"", kKindNote},
        {"x\"a.wav\"", kKindNote},           // two quotes anywhere
        {"\"a\"\"b\"", kKindAlias},          // four quotes
        {"\"1to2\"", kKindNote},             // quotes keep it from being a random rest
        {"\"a,b.wav\"", kKindMultiPattern},  // a comma beats the quotes
        {"\"a=b.wav\"", kKindProbabilityPattern},
        {"", kKindRest},
        {"1200", kKindRest},
        {"100to2000", kKindRandomRest},
        {"2000to100", kKindRandomRest},
        {"5toto", kKindRandomRest},
        {"5to", kKindAlias},
        {"-5to7", kKindAlias},
        {"-5", kKindAlias},
        {"a,b", kKindMultiPattern},
        {"a,,b", kKindMultiPattern},
        {",a,b", kKindMultiPattern},
        {"a,", kKindAlias},
        {",", kKindAlias},
        {"(a,b),c", kKindMultiPattern},
        {"(a,b", kKindAlias},
        {"(a,b)", kKindAlias},  // only a wrapper strips the parentheses
        {"a,b=10", kKindMultiPattern},
        {"a:b=1:1", kKindProbabilityPattern},
        {"a=1", kKindProbabilityPattern},
        {"a:b=1:1=", kKindProbabilityPattern},
        {"(a:b=1:1):c=1:1", kKindProbabilityPattern},
        {"(a,b):c=1:2", kKindProbabilityPattern},
        {"=b", kKindAlias},
        {"a=", kKindAlias},
        {"a==b", kKindAlias},
        {"a=b=c", kKindAlias},
        {"a:b=:", kKindAlias},
        {":=1", kKindAlias},
        {"name", kKindAlias},
    };
    for (const Case& c : cases) {
        // The classifier takes a mutable pointer, so each row works on a copy that is compared
        // with the original afterwards.
        std::string text = c.text;
        EXPECT_EQ(diagnoseType(&text), c.kind) << "text: " << c.text;
        EXPECT_EQ(text, c.text) << "diagnoseType changed its text";
    }
}

TEST(PatternTest, UnknownNameFailsWithTheStrippedText) {
    struct Case {
        const char* text;
        const char* quoted;
    };
    const Case cases[] = {
        {"nothing", "nothing"},
        {"(nothing)", "nothing"},
        {"((a,b))", "(a,b)"},  // one pair per wrapper
        {"(X),(Y)", "X),(Y"},  // the first "(" and the last ")" go, whether they match or not
        {"X", "X"},            // no sub-pattern is known here
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        Pattern wrapper(&text);
        CaptureStdout out;
        // No table is passed, so every name is unknown and even a well-formed alias must fail.
        EXPECT_FALSE(growAlone(&wrapper)) << c.text;
        EXPECT_EQ(out.text(),
                  std::string("can't understand as Pattern Object \"") + c.quoted + "\"\n");
        EXPECT_EQ(wrapper.getChild(), nullptr);
        // The text stays stripped after the failure, so the name agrees with what the message
        // quoted.
        EXPECT_EQ(wrapper.getName(), c.quoted);
        wrapper.play();  // a failed wrapper plays nothing and must not crash
        wrapper.setPosition4Note(90, 10);
    }
}

TEST(PatternTest, WrapperCreatesTheNodeOfItsKind) {
    Recording recording;
    RecordingTable table(&recording);
    table.add("X");
    table.add("Y");

    std::string text = "(X,Y)";
    Pattern wrapper(&text);
    // The wrapper drops its parentheses before classifying, so "(X,Y)" becomes the list "X,Y";
    // classified with them still on, it would be an alias.
    ASSERT_TRUE(growAlone(&wrapper, &table));
    EXPECT_EQ(wrapper.getName(), "X,Y");
    EXPECT_TRUE(wrapper.getOwnsChild());
    const MultiPattern* multi = dynamic_cast<const MultiPattern*>(wrapper.getChild());
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->getName(), "") << "the wrapper's text is held once, by the wrapper";

    wrapper.play();
    EXPECT_EQ(recording.plays, (std::vector<std::string>{"X", "Y"}));
}

TEST(PatternTest, DigitsAreARestEvenWhenASubPatternHasThatName) {
    Recording recording;
    RecordingTable table(&recording);
    table.add("12");

    std::string text = "12";
    Pattern wrapper(&text);
    ASSERT_TRUE(growAlone(&wrapper, &table));
    // The sub-pattern named "12" is on offer, yet digits are classified as a rest before names are
    // looked up, so such a name can never be referred to.
    const Rest* rest = dynamic_cast<const Rest*>(wrapper.getChild());
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->getMsec(), 12u);
    EXPECT_TRUE(wrapper.getOwnsChild());
}

TEST(PatternTest, AliasReferenceBorrowsTheSubPattern) {
    // The nested scopes fix the order of destruction: the wrapper goes first and must log no
    // deletion, then the table goes and deletes X, and the recording is still alive to be checked.
    Recording recording;
    {
        RecordingTable table(&recording);
        RecordingPattern* x = table.add("X");
        {
            std::string text = "X";
            Pattern wrapper(&text);
            ASSERT_TRUE(growAlone(&wrapper, &table));
            EXPECT_EQ(wrapper.getChild(), x);
            EXPECT_FALSE(wrapper.getOwnsChild());
            EXPECT_EQ(x->grows, 0) << "the song grows sub-patterns, not the reference";

            wrapper.setPosition4Note(-30, 200);
            EXPECT_EQ(x->positions, 1);
            EXPECT_EQ(x->angle, -30);
            EXPECT_EQ(x->distance, 200);

            wrapper.play();
            // A second play through the same reference must reach the borrowed node again, since a
            // wrapper keeps no record of having played.
            wrapper.play();
            EXPECT_EQ(recording.count("X"), 2);
        }
        EXPECT_TRUE(recording.deletions.empty()) << "a reference must not delete what it borrows";
    }
    EXPECT_EQ(recording.deletions, (std::vector<std::string>{"X"}));
}

class RecordedPatternTest : public RecordedTreeTest {
protected:
    RecordedPatternTest() : RecordedTreeTest({"X"}) {}
};

TEST_F(RecordedPatternTest, StopFlagSilencesAWrapperButNotItsPosition) {
    ThreadStopFlag stop;
    Pattern* wrapper = grow("X");
    ASSERT_TRUE(grown);
    // The flag is raised only after growing, so the tree is complete and the silence can come only
    // from the check in play.
    stop.stopAllThread = true;
    wrapper->play();
    wrapper->setPosition4Note(45, 7);
    EXPECT_TRUE(recording.plays.empty());
    EXPECT_EQ(recorders[0]->positions, 1);
}

TEST(PatternTest, GrowingRefusesNestingBeyondTheDepthBound) {
    Recording recording;
    RecordingTable table(&recording);
    table.add("X");

    // Each level is "X,(" + the level below + ")", so the text of n levels puts n wrapper nodes
    // on its deepest path.
    auto nested = [](int levels) {
        std::string text = "X";
        // Two levels give "X,(X)" and three give "X,(X,(X))", so n levels hold n X items.
        for (int i = 1; i < levels; ++i) text = "X,(" + text + ")";
        return text;
    };

    std::string deepest = nested(kMaxTreeDepth);
    Pattern accepted(&deepest);
    {
        CaptureStdout out;
        EXPECT_TRUE(growAlone(&accepted, &table));
        EXPECT_EQ(out.text(), "");
    }
    accepted.play();
    // Each level contributes one X, so the count proves that the walk reached the innermost level
    // and nothing was dropped on the way.
    EXPECT_EQ(recording.count("X"), kMaxTreeDepth);

    std::string tooDeep = nested(kMaxTreeDepth + 1);
    Pattern refused(&tooDeep);
    CaptureStdout out;
    EXPECT_FALSE(growAlone(&refused, &table));
    std::string expected = "Pattern tree deeper than 1000 levels\n";
    // One level too many puts kMaxTreeDepth lists around the refused wrapper, and each of them
    // adds its own line as the failure passes up.
    for (int i = 0; i < kMaxTreeDepth; ++i) expected += "MultiPattern::growTree Error\n";
    EXPECT_EQ(out.text(), expected);
}

}  // namespace

namespace {

// Checks that every node below node holds text that stands at its place in source (whose first
// byte has place 0), and counts the nodes.
void expectTextsAtTheirPlaces(const Pattern* node, const std::string& source, int* nodes) {
    ++*nodes;
    const std::string text = node->getName();
    // A fatal assertion leaves only the current call, so the callers carry on with the remaining
    // nodes. It also requires a void function, which is why the count comes back through a
    // pointer.
    ASSERT_NE(node->getPlace(), kNoPlace) << text;
    ASSERT_LE(node->getPlace() + text.size(), source.size()) << text;
    // Nodes below wrappers keep no text, so for them this compares two empty strings and only the
    // checks on the place above have force.
    EXPECT_EQ(source.substr(node->getPlace(), text.size()), text);
    // Borrowed children are skipped because they belong to another tree.
    if (node->getChild() != nullptr && node->getOwnsChild()) {
        expectTextsAtTheirPlaces(node->getChild(), source, nodes);
    }
    // A ProbabilityPattern is a MultiPattern too, so this one cast reaches the items of both
    // kinds.
    const MultiPattern* composite = dynamic_cast<const MultiPattern*>(node);
    if (composite == nullptr) return;
    for (const Pattern* item : composite->getPatterns()) {
        expectTextsAtTheirPlaces(item, source, nodes);
    }
}

TEST(PatternPlaceTest, EveryNodeKnowsWhereItsTextStandsAcrossNesting) {
    // A repeated item (100) shows that a place is carried, not searched for.
    const std::string source = "xx=(100,(100:(20,100)=1:(2)),((5to9),3),100:(100,7)=3:1,,100);";
    const std::size_t start = source.find('(');
    // The expression runs from the first parenthesis up to, but not including, the closing
    // semicolon. Here it starts at byte 3, so the root is given place 3 and must end at 4 once its
    // parenthesis is stripped.
    const std::string expression = source.substr(start, source.size() - start - 1);
    // The cast is harmless here because the constructor only copies the string.
    Pattern root(const_cast<std::string*>(&expression));
    root.setPlace(start);
    CaptureStdout out;
    ASSERT_TRUE(growAlone(&root)) << out.text();
    int nodes = 0;
    expectTextsAtTheirPlaces(&root, source, &nodes);
    // The lower bound keeps the test from passing on a walk that ended early and checked only a
    // few nodes.
    EXPECT_GT(nodes, 20);
    // The root lost its parentheses: its text starts one byte later.
    EXPECT_EQ(root.getPlace(), start + 1);
}

TEST(PatternPlaceTest, NodesOfNoPlaylistHaveNoPlace) {
    std::string text = "(1,(2:3=1:1))";
    Pattern root(&text);
    // The root is never given a place, and its items must inherit that lack instead of getting
    // offsets counted from 0.
    ASSERT_TRUE(growAlone(&root));
    const MultiPattern* items = dynamic_cast<const MultiPattern*>(root.getChild());
    ASSERT_NE(items, nullptr);
    for (const Pattern* item : items->getPatterns()) EXPECT_EQ(item->getPlace(), kNoPlace);
}

}  // namespace
