/*
 * Drives the cutting functions with tables of texts and expected pieces, and holds the copying and
 * the view-returning forms to the same results. The two-level cut is built on the plain cut and on
 * removing enclosing parentheses, so a change to either can show up in its table too. Output lists
 * are appended to, so the table loops start from an empty list per case or plant an old entry that
 * must survive.
 */
#include "text/splitting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(DevideStringByStringEx, CutsAsTheRulesSay) {
    struct Case {
        std::string text;
        const char* separator;
        bool respectParentheses;
        Pieces expected;
        bool result;
    };
    // With ",," the leading separator is skipped and scanning starts at offset 1, where the second
    // separator ends an empty piece; nothing follows it, so one empty piece results. In "a),(b"
    // the balance at the comma is -1 and blocks the cut, while in "x)(y,z" it is back to 0.
    const std::vector<Case> cases = {
        {"a,b,c", ",", true, {"a", "b", "c"}, true},
        {"a,,b", ",", true, {"a", "", "b"}, true},
        // A separator at either edge adds no empty piece, but one between two cuts does.
        {",a,b", ",", true, {"a", "b"}, true},
        {"a,b,", ",", true, {"a", "b"}, true},
        {"a,b,,", ",", true, {"a", "b", ""}, true},
        {",,", ",", true, {""}, true},
        {",", ",", true, {}, false},
        {"", ",", true, {}, true},
        {"a", ",", true, {"a"}, true},
        // Parentheses: only the counts since the last cut matter, not their order.
        {"(a,b),c", ",", true, {"(a,b)", "c"}, true},
        {"(a,b),c", ",", false, {"(a", "b)", "c"}, true},
        {"((a,b),c),d", ",", true, {"((a,b),c)", "d"}, true},
        {"a,(b,c", ",", true, {"a", "(b,c"}, true},
        {"a),(b", ",", true, {"a),(b"}, true},
        {"x)(y,z", ",", true, {"x)(y", "z"}, true},
        {"(a,b),(c,(d,e)),f", ",", true, {"(a,b)", "(c,(d,e))", "f"}, true},
        // Quotes give no protection.
        {"\"a,b.wav\",\"c.wav\"", ",", true, {"\"a", "b.wav\"", "\"c.wav\""}, true},
        // A leading separator skips one character, not the separator's length.
        {"5to10", "to", false, {"5", "10"}, true},
        {"5to", "to", false, {"5"}, true},
        {"to5", "to", false, {"o5"}, true},
        {"5toto6", "to", false, {"5", "", "6"}, true},
        {"t", "to", false, {"t"}, true},
        {"a:b=1:2", "=", true, {"a:b", "1:2"}, true},
        {"n=(_main=x;_param=(1,0,5))", ";", true, {"n=(_main=x;_param=(1,0,5))"}, true},
        {"s1=(_main=a);s2=(_main=b);", ";", true, {"s1=(_main=a)", "s2=(_main=b)"}, true},
        // Our choice for a separator overlapping itself: an occurrence that begins inside the
        // separator of the previous cut is not a cut.
        {"xaaay", "aa", false, {"x", "ay"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\" separator \"" + c.separator + "\"");
        Pieces pieces;
        EXPECT_EQ(devideStringByStringEx(&c.text, c.separator, &pieces, c.respectParentheses),
                  c.result);
        EXPECT_EQ(pieces, c.expected);

        // The copy-free forms cut the same way.
        PieceViews views;
        EXPECT_EQ(devideStringIntoViews(c.text, c.separator, &views, c.respectParentheses),
                  c.result);
        EXPECT_EQ(Pieces(views.begin(), views.end()), c.expected);
        // An empty text and a lone "," both expect no pieces; the count tells them apart, 0 for
        // the first and -1 for the second.
        EXPECT_EQ(countPieces(c.text, c.separator, c.respectParentheses),
                  c.result ? static_cast<int>(c.expected.size()) : -1);
    }
}

// The separators here are std::string objects, so these calls reach the overload that the table
// above, with its character pointers, does not.
TEST(DevideStringByStringEx, AppendsAndLeavesTheListAloneOnFailure) {
    Pieces pieces = {"old"};
    std::string text = "a,b";
    EXPECT_TRUE(devideStringByStringEx(&text, std::string(","), &pieces, true));
    EXPECT_EQ(pieces, (Pieces{"old", "a", "b"}));

    // The list already holds three entries; this failure is detected before a piece is emitted, so
    // all three must remain.
    std::string lone = ",";
    EXPECT_FALSE(devideStringByStringEx(&lone, std::string(","), &pieces, true));
    EXPECT_EQ(pieces, (Pieces{"old", "a", "b"}));
    EXPECT_EQ(text, "a,b");
}

TEST(CountString, CountsOverlappingOccurrences) {
    struct Case {
        std::string text;
        const char* target;
        int expected;
    };
    // "aaa" holds "aa" at 0 and 1, because the search resumes one byte past the start of the last
    // match. One-character targets take a separate counting path, which the rows with a
    // parenthesis or a quote cover.
    const std::vector<Case> cases = {
        {"(a(b)", "(", 2}, {"(a(b)", ")", 1},      {"aaa", "aa", 2},
        {"", "(", 0},      {"\"x.wav\"", "\"", 2}, {"abc", "abcd", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\" target \"" + c.target + "\"");
        EXPECT_EQ(countString(&c.text, c.target), c.expected);
    }
}

TEST(PealParenthesis, RemovesOneEnclosingPair) {
    struct Case {
        std::string before;
        std::string after;
    };
    // The closing parenthesis must stand at least two bytes behind the opening one: "( )" has them
    // at 0 and 2 and is peeled to a blank, "()" has them at 0 and 1 and stays. Only the space
    // character counts as blank outside them, so a tab keeps the pair.
    const std::vector<Case> cases = {
        {"(a)", "a"},
        {"((a))", "(a)"},
        {"  (a,b)  ", "a,b"},
        {"(_main=x;_param=(1,0,5))", "_main=x;_param=(1,0,5)"},
        {"( )", " "},
        {"()", "()"},
        {"x=(a)", "x=(a)"},
        {"(a)x", "(a)x"},
        // The first "(" and the last ")" go whether or not they belong together.
        {"(a)(b)", "a)(b"},
        {"(a),(b)", "a),(b"},
        {"(a", "(a"},
        {"a)", "a)"},
        {")a(", ")a("},
        {"\t(a)", "\t(a)"},
        {"(a)\t", "(a)\t"},
        {"\"x(1).wav\"", "\"x(1).wav\""},
        {"(\"x(1).wav\")", "\"x(1).wav\""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.before + "\"");
        std::string text = c.before;
        pealParenthesis(&text);
        EXPECT_EQ(text, c.after);
    }
}

TEST(DevideDevided, CutsStatementsThenTheirParts) {
    struct Case {
        std::string text;
        PieceLists expected;
        bool result;
    };
    // In "a=1;;b=2" the middle statement is empty, and cutting an empty text succeeds without
    // parts, so it yields an empty list. The text ";" fails at the first level instead, before a
    // list is added.
    const std::vector<Case> cases = {
        {"a=1;b=2", {{"a", "1"}, {"b", "2"}}, true},
        {"s1=(_main=a;_param=(2,0,9));s2=(_main=b);",
         {{"s1", "(_main=a;_param=(2,0,9))"}, {"s2", "(_main=b)"}},
         true},
        {"_main=a;x=(b,c)", {{"_main", "a"}, {"x", "(b,c)"}}, true},
        {"(a=1);(b=2)", {{"a", "1"}, {"b", "2"}}, true},
        {"a=b=c", {{"a", "b", "c"}}, true},
        {"a;b", {{"a"}, {"b"}}, true},
        {"a=1;;b=2", {{"a", "1"}, {}, {"b", "2"}}, true},
        // A statement that is only the second separator fails, keeping what came before it.
        {"a=1;=;b=2", {{"a", "1"}}, false},
        {"a=1;(=);b=2", {{"a", "1"}}, false},
        {";", {}, false},
        {"", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        PieceLists statements;
        EXPECT_EQ(devideDevided(&c.text, ";", "=", &statements), c.result);
        EXPECT_EQ(statements, c.expected);

        // The views cut the same parts, each standing where it is in the text.
        std::vector<StatementViews> views;
        EXPECT_EQ(devideDevidedIntoViews(c.text, ";", "=", &views), c.result);
        PieceLists copied;
        for (const StatementViews& statement : views) {
            copied.emplace_back(statement.parts.begin(), statement.parts.end());
            // The subtraction is valid only because the views point into c.text itself; passing a
            // copy of the text would break it.
            const std::size_t start =
                static_cast<std::size_t>(statement.whole.data() - c.text.data());
            EXPECT_EQ(c.text.substr(start, statement.whole.size()), statement.whole);
            for (std::string_view part : statement.parts) {
                const std::size_t at = static_cast<std::size_t>(part.data() - c.text.data());
                // Bounds are checked, not equality, because peeled parentheses belong to the whole
                // but to no part: "(a=1)" spans 0 to 5, and its parts start at 1 and 3.
                EXPECT_GE(at, start);
                EXPECT_LE(at + part.size(), start + statement.whole.size());
            }
        }
        EXPECT_EQ(copied, c.expected);
    }
}

TEST(DevideDevided, AppendsToTheGivenList) {
    PieceLists statements = {{"old"}};
    std::string text = "a=1";
    EXPECT_TRUE(devideDevided(&text, std::string(";"), std::string("="), &statements));
    EXPECT_EQ(statements, (PieceLists{{"old"}, {"a", "1"}}));
}

TEST(DevideStringByA2B, AlternatesBetweenTheSeparators) {
    struct Case {
        std::string text;
        Pieces expected;
    };
    // After a "//" only a newline is sought, so in "a//b//c\nd" the second "//" stays inside its
    // piece. A text without "//" is appended whole even when empty, whereas "//" alone has nothing
    // on either side and appends nothing.
    const std::vector<Case> cases = {
        {"abc", {"abc"}},
        {"", {""}},
        {"a\nb//c", {"a\nb", "c"}},
        {"a//b\nc", {"a", "b", "c"}},
        {"//b\nc", {"b", "c"}},
        {"a//b", {"a", "b"}},
        {"a//b\n", {"a", "b"}},
        {"a//b//c\nd", {"a", "b//c", "d"}},
        {"a//\n//\nc", {"a", "", "", "", "c"}},
        {"//", {}},
        // The search resumes behind the separator found before, so "///" holds one "//".
        {"a///\nb", {"a", "/", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        Pieces pieces = {"old"};
        devideStringByA2B(&c.text, "//", "\n", &pieces);
        Pieces expected = c.expected;
        expected.push_front("old");
        EXPECT_EQ(pieces, expected);
    }
}

}  // namespace
