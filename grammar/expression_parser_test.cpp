#include "grammar/expression_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grammar/song_syntax.h"

namespace {

TEST(SubpatternNamesTest, SearchFindsTheFirstSubpatternWithExactlyThatName) {
    const std::string nul("x\0", 2);
    const SubpatternNames names({"x", "x", "X"});
    EXPECT_EQ(names.searchSongList("x"), 0);
    EXPECT_EQ(names.searchSongList("X"), 2);
    EXPECT_EQ(names.searchSongList("x "), -1);
    EXPECT_EQ(names.searchSongList(nul), -1);
    EXPECT_EQ(names.searchSongList("y"), -1);
}

// Reads text as one expression in which the names a and b are sub-patterns.
Expression read(const std::string& text, std::vector<std::string>* sounds = nullptr) {
    const SubpatternNames names({"a", "b"});
    TreeBudget budget = syntaxOnlyBudget();
    ExpressionParser parser(&names, &budget, true);
    Expression expression = parser.parse(text, kNoPlace);
    if (sounds != nullptr) *sounds = parser.soundNames();
    return expression;
}

TEST(ExpressionParserTest, ReportsTheExactSoundNameOfEveryNoteInTheOrderTheyGrow) {
    struct Case {
        const char* text;
        std::vector<std::string> sounds;
    };
    const Case cases[] = {
        {"\"bell.wav\"", {"bell.wav"}},
        {"(\"bell.wav\")", {"bell.wav"}},
        {"\"a b.wav\",\"a b.wav\"", {"a b.wav", "a b.wav"}},  // each as often as named
        {"\"x.wav\":(\"y.wav\",300)=3:1", {"x.wav", "y.wav"}},
        {"x\"y.wav\"", {"\"y.wav"}},  // the text without its first and last characters
        {"\"\"", {""}},
        {"\"a\"\"b\"", {}},  // four quotes: a name, not a note
        {"a,\"bell.wav\",b", {"bell.wav"}},
        {"\"a,b.wav\"", {}},  // the comma cuts it: neither half is a note
        {"\"one.wav\",nowhere,\"two.wav\"", {"one.wav"}},  // reading stops at the failure
        {"\"one.wav\":\"two.wav\"=1:-1", {}},  // the weights fail before any item is read
        {"1000to2000,5", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> sounds;
        read(c.text, &sounds);
        EXPECT_EQ(sounds, c.sounds);
    }
}

TEST(ExpressionParserTest, KeepsWhatGrowingWillSayAtTheExpressionThatFails) {
    const Expression sequence = read("a,(b,nowhere),b");
    EXPECT_FALSE(sequence.readable);
    EXPECT_FALSE(sequence.failsHere);
    ASSERT_EQ(sequence.items.size(), 3u);
    EXPECT_FALSE(sequence.items[2].reached);  // kept as written, never read
    const Expression& inner = sequence.items[1];
    EXPECT_EQ(inner.kind, kKindMultiPattern);
    ASSERT_EQ(inner.items.size(), 2u);
    EXPECT_EQ(inner.items[0].subpattern, 1);
    const Expression& failed = inner.items[1];
    EXPECT_TRUE(failed.failsHere);
    ASSERT_EQ(failed.reports.size(), 2u);
    EXPECT_EQ(failed.reports[0].what, ParseReport::What::kLine);
    EXPECT_EQ(failed.reports[0].text, "can't understand as Pattern Object \"nowhere\"");
    EXPECT_EQ(failed.reports[1].what, ParseReport::What::kCause);

    const Expression choice = read("a:b=2:x");
    EXPECT_TRUE(choice.readable);
    EXPECT_EQ(choice.weights, (std::vector<int>{2, 0}));
    EXPECT_EQ(choice.totalWeight, 2);
    ASSERT_EQ(choice.reports.size(), 1u);
    EXPECT_EQ(choice.reports[0].what, ParseReport::What::kWarning);
}

TEST(ExpressionParserTest, TextHeldByWrappersIsBoundedByWhatIsLeft) {
    const SubpatternNames names({"a"});
    TreeBudget budget = syntaxOnlyBudget(13);
    ExpressionParser parser(&names, &budget, false);
    // "a,(a,a)" is held once at the top, "a,a" once more by its item, "a" by each leaf.
    const Expression fits = parser.parse("a,(a,a)", kNoPlace);
    EXPECT_TRUE(fits.readable);
    const Expression refused = parser.parse("a", kNoPlace);
    EXPECT_TRUE(refused.failsHere);
    ASSERT_FALSE(refused.reports.empty());
    EXPECT_EQ(refused.reports[0].text, "Pattern trees larger than 64 MB of text");
}

TEST(ExpressionParserTest, EveryItemIsChargedToTheMemoryBudgetBeforeItIsMade) {
    const SubpatternNames names({"a"});
    NodeCosts costs;
    costs.item = 100;
    costs.inlineText = 15;  // no text here is long enough to cost more
    costs.byKind[kKindAlias] = 10;
    costs.byKind[kKindMultiPattern] = 1000;
    // The top wrapper and its sequence, then three items, each a wrapper and a reference.
    const std::size_t needed = 4 * (sizeof(Expression) + 100) + 1000 + 3 * 10;
    for (const std::size_t bound : {needed, needed - 1}) {
        SCOPED_TRACE(bound);
        TreeBudget budget(kMaxTreeText, bound, bound, costs);
        ExpressionParser parser(&names, &budget, false);
        const Expression tree = parser.parse("a,a,a", kNoPlace);
        EXPECT_EQ(tree.readable, bound == needed);
        if (bound == needed) {
            EXPECT_EQ(tree.items.size(), 3u);
            EXPECT_EQ(budget.nodeBytesCharged(), 4 * 100 + 1000 + 3 * 10u);
            continue;
        }
        // The last reference does not fit, so it is refused where it stands.
        ASSERT_EQ(tree.items.size(), 3u);
        EXPECT_TRUE(tree.items[2].failsHere);
        ASSERT_FALSE(tree.items[2].reports.empty());
        EXPECT_EQ(tree.items[2].reports[0].text, "Pattern trees larger than the memory budget of " +
                                                     std::to_string(bound) + " bytes");
    }
    // A sequence whose items cannot all fit is refused before one of them is made.
    TreeBudget budget(kMaxTreeText, needed, std::size_t{1} << 30, costs);
    ExpressionParser parser(&names, &budget, false);
    const Expression refused = parser.parse(std::string(1000000, ','), kNoPlace);
    EXPECT_TRUE(refused.failsHere);
    EXPECT_TRUE(refused.items.empty());
    ASSERT_FALSE(refused.reports.empty());
    EXPECT_EQ(refused.reports[0].text, "Pattern trees larger than the memory budget of 1 GB");
}

TEST(PlaylistSyntaxTest, ReadsEveryStatementBeforeAnythingLoadsAndStopsAtTheFirstFailure) {
    const std::string text =
        "s=(_main=(x,\"one.wav\");x=\"two.wav\";_param=(3,90,50));"
        "t=(_main=y;y=(\"three.wav\",z));u=(_main=w;w=\"four.wav\")";
    TreeBudget budget = syntaxOnlyBudget();
    const PlaylistSyntax playlist = parsePlaylist(text, &budget, false);
    EXPECT_FALSE(playlist.complete);
    ASSERT_EQ(playlist.songs.size(), 2u);  // u is never read
    const SongSyntax& s = playlist.songs[0];
    EXPECT_TRUE(songGrows(s));
    EXPECT_EQ(s.soundNames,
              (std::vector<std::string>{"two.wav", "one.wav"}));  // sub-patterns first
    EXPECT_EQ(s.parameters.loops, 3u);
    const SongSyntax& t = playlist.songs[1];
    EXPECT_FALSE(songGrows(t));
    EXPECT_EQ(t.parameters.angle, 90);  // inherited from s
    EXPECT_EQ(t.soundNames, (std::vector<std::string>{"three.wav"}));
}

}  // namespace
