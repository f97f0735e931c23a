/*
 * Tests loading a playlist, the cleaning passes and the digit check. The loading tests use real
 * files, folders and pipes in a temporary folder, and compare the text, the result and what is
 * printed. The cleaning passes are checked twice: against tables of chosen texts, and against
 * slower, plainer versions of the same rules over every short text of a small alphabet. Those
 * reference functions must stay independent of the passes they judge, or the comparison proves
 * nothing.
 */
#include "text/source_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/all_texts.h"
#include "tests/capture_stdout.h"
#include "tests/temp_dir.h"
#include "text/splitting.h"

namespace {

using namespace std::string_literals;

TEST(LoadFile, ReadsBytesUpToTheFirstNul) {
    struct Case {
        std::string content;
        std::string expected;
    };
    // loadFile reads blocks of 65536 bytes, so 100000 characters take at least two reads, and a
    // NUL byte placed after them is met only after the first block has been appended.
    const std::string big(100000, 'x');
    const std::vector<Case> cases = {
        {"a=1;\r\nb=2;\n", "a=1;\r\nb=2;\n"},
        {"ab\0cd"s, "ab"},
        {"\0ab"s, ""},
        {"", ""},
        // Longer than one read block, with the NUL byte in the second block.
        {big + "\0y"s, big},
        {big + "tail", big + "tail"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE("content of " + std::to_string(c.content.size()) + " bytes");
        dir.write("playlist.txt", c.content);
        // A successful load must replace this text, whereas appendPlaylistBytes below must keep it
        // and add to it.
        std::string text = "previous";
        CaptureStdout out;
        EXPECT_TRUE(loadFile(dir.file("playlist.txt").c_str(), &text));
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(out.text(), "");
        // The fuzz target takes its bytes this way: the same text as from a file.
        std::string appended = "previous";
        // The result tells whether a NUL byte ended the bytes, so it must be true exactly for the
        // rows that contain one.
        EXPECT_EQ(appendPlaylistBytes(&appended, c.content.data(), c.content.size()),
                  c.content.find('\0') != std::string::npos);
        EXPECT_EQ(appended, "previous" + c.expected);
    }
}

TEST(LoadFile, ReportsAMissingFileOrAFolderAndLeavesTheText) {
    TempDir dir;
    dir.write("folder/inside.txt", "x");
    // The two paths fail at different steps: the missing file cannot be opened, while the folder
    // opens and is turned away by its mode. Both must end in the same printed line.
    for (const std::string& path : {dir.file("playlist.txt"), dir.file("folder")}) {
        std::string text = "previous";
        CaptureStdout out;
        EXPECT_FALSE(loadFile(path, &text)) << path;
        EXPECT_EQ(text, "previous");
        EXPECT_EQ(out.text(), "Unable to Open file \"" + path + "\"\n");
    }
}

TEST(LoadFile, RefusesAFileLargerThanAPlaylistMayHold) {
    TempDir dir;
    const std::string path = dir.file("playlist.txt");
    struct Case {
        std::uintmax_t size;
        bool loaded;
    };
    // Sparse files, all NUL bytes: their size alone decides, and nothing is reserved for it.
    const Case cases[] = {{kMaxPlaylistBytes, true},
                          {kMaxPlaylistBytes + 1, false},
                          {std::uintmax_t{100} << 30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        dir.write("playlist.txt", "");
        // Growing the file by truncate fills it with NUL bytes without writing them. At exactly
        // the limit the file is read and ends at its first byte, which gives an empty text; one
        // byte more is refused by size before any read.
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
        std::string text = "previous";
        CaptureStdout out;
        EXPECT_EQ(loadFile(path, &text), c.loaded);
        EXPECT_EQ(text, c.loaded ? "" : "previous");
        EXPECT_EQ(out.text(), c.loaded ? "" : "Unable to Open file \"" + path + "\"\n");
    }
}

TEST(LoadFile, RegularOnlyRefusesAPipeWithoutWaitingForAWriter) {
    TempDir dir;
    dir.write("playlist.txt", "a=1;");
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string text = "previous";
    CaptureStdout out;
    // Nobody writes to this pipe, so an ordinary open for reading would wait forever and the test
    // would hang instead of failing. With regularOnly the file's kind is looked at before it is
    // opened.
    EXPECT_FALSE(loadFile(fifo, &text, FileKinds::regularOnly));
    EXPECT_EQ(text, "previous");
    // The same setting still loads a regular file and prints nothing, so the output checked below
    // holds the pipe's line alone.
    EXPECT_TRUE(loadFile(dir.file("playlist.txt"), &text, FileKinds::regularOnly));
    EXPECT_EQ(text, "a=1;");
    EXPECT_EQ(out.text(), "Unable to Open file \"" + fifo + "\"\n");
}

TEST(LoadFile, RefusesAPipeThatRunsPastTheLimit) {
    // A pipe tells no size: the text is refused once it has grown past the limit.
    TempDir dir;
    const std::string path = dir.file("fifo");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Opening a named pipe waits until its other end is opened too, so the writer needs a thread
    // of its own while loadFile reads in this one.
    std::thread writer([&] {
        // One byte too many, and no more: the last byte is read before the pipe is let go.
        std::ofstream out(path, std::ios::binary);
        const std::string block(1 << 20, 'x');
        // 256 blocks of 1 MB make exactly kMaxPlaylistBytes, which is still accepted; the single
        // byte after the loop goes past it.
        for (std::uintmax_t sent = 0; sent < kMaxPlaylistBytes; sent += block.size()) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        // Writing to a pipe that nobody reads any more raises SIGPIPE, which by default ends the
        // process. Since loadFile gives up only after reading this byte, nothing is left to write
        // by then.
        out << 'x';
    });
    std::string text = "previous";
    CaptureStdout out;
    // A failure here must not leave the test early: destroying a thread that was not joined
    // terminates the program, so this is an EXPECT and the join follows at once.
    EXPECT_FALSE(loadFile(path, &text));
    writer.join();
    EXPECT_EQ(text, "previous");
    EXPECT_EQ(out.text(), "Unable to Open file \"" + path + "\"\n");
}

TEST(EraseComment, DropsCommentsAndLineFeeds) {
    struct Case {
        std::string before;
        std::string after;
    };
    // Quotes do not protect a "//", so the file name is cut at "snd". The blank before a comment
    // stays, as does a carriage return; in "///x" the first two slashes already start the comment.
    const std::vector<Case> cases = {
        {"a=1;\nb=2;\n", "a=1;b=2;"},
        {"a=1; // first\nb=2;\n", "a=1; b=2;"},
        {"// head\na=1;\n", "a=1;"},
        {"a=1; // tail", "a=1; "},
        {"a=1; // c\nb=2;", "a=1; b=2;"},
        {"x=\"snd//a.wav\";\n", "x=\"snd"},
        {"a // b // c\nd", "a d"},
        {"///x\ny", "y"},
        {"//\n//\n", ""},
        {"a=1;\r\nb=2;\r\n", "a=1;\rb=2;\r"},
        {"/", "/"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.before + "\"");
        std::string text = c.before;
        eraseComment(&text);
        EXPECT_EQ(text, c.after);
    }
}

TEST(EraseSpace, KeepsBlanksOnlyInsideQuotes) {
    struct Case {
        std::string before;
        std::string after;
    };
    // Only blanks and tabs go; other white space such as a carriage return stays. Quoted sections
    // that become neighbours are not merged: "a" and "b c" keep their own quotes.
    const std::vector<Case> cases = {
        {"a = 1 ;\tb", "a=1;b"},
        {"x=\"my song.wav\" , y", "x=\"my song.wav\",y"},
        {"\"a b\" c", "\"a b\"c"},
        {"ab \"\" cd", "ab\"\"cd"},
        {"x\t=\t\"\t\"", "x=\"\t\""},
        {" \"a\" \"b c\" \"d\" ", "\"a\"\"b c\"\"d\""},
        // An unterminated quote is closed at the end, unless it is the last character.
        {"a \"b c", "a\"b c\""},
        {"a \"", "a"},
        {"a\r\v\f", "a\r\v\f"},
        {"a", "a"},
        {"", ""},
    };
    // One capture spans all rows, so the check after the loop proves that none of them printed
    // anything.
    CaptureStdout out;
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.before + "\"");
        std::string text = c.before;
        EXPECT_TRUE(eraseSpace(&text));
        EXPECT_EQ(text, c.after);
    }
    EXPECT_EQ(out.text(), "");
}

// The comment rule as composed from the splitter: cut at "//" and "\n", keep the code pieces
// without their line feeds.
std::string eraseCommentByPieces(const std::string& text) {
    Pieces pieces;
    devideStringByA2B(&text, "//", "\n", &pieces);
    // The pieces are taken in turn as code and comment, so only the first needs looking at: it is
    // a comment when the text begins with "//".
    bool code = text.compare(0, 2, "//") != 0;
    std::string result;
    for (const std::string& piece : pieces) {
        if (code) {
            for (char c : piece) {
                if (c != '\n') result += c;
            }
        }
        code = !code;
    }
    return result;
}

TEST(EraseComment, MatchesTheCutIntoCodeAndCommentPieces) {
    // A slash and a line feed are the only bytes eraseComment looks for, so one letter can stand
    // for all the others.
    for (const std::string& text : allTexts("a/\n", 10)) {
        std::string erased = text;
        eraseComment(&erased);
        ASSERT_EQ(erased, eraseCommentByPieces(text)) << "text \"" << text << "\"";
    }
}

// The blank rule as composed from the splitter: cut at every quote, re-quote every other piece,
// drop blanks and tabs from the rest.
std::string eraseSpaceByPieces(const std::string& text) {
    Pieces pieces;
    devideStringByStringEx(&text, "\"", &pieces, false);
    // Here too the kinds alternate, and a text that begins with a quote begins with a quoted
    // piece.
    bool quoted = !text.empty() && text[0] == '"';
    std::string result;
    for (const std::string& piece : pieces) {
        if (quoted) {
            // Both quotes are put back whether or not the text had the closing one, which gives
            // the expected closing of an unterminated section: a"b becomes a"b".
            result += '"' + piece + '"';
        } else {
            for (char c : piece) {
                if (c != ' ' && c != '\t') result += c;
            }
        }
        quoted = !quoted;
    }
    return result;
}

TEST(EraseSpace, MatchesTheCutAtQuotes) {
    for (const std::string& text : allTexts("a \t\"", 8)) {
        // The lone quote is the one text eraseSpace refuses, and RefusesALoneQuote covers it.
        if (text == "\"") continue;
        std::string erased = text;
        EXPECT_TRUE(eraseSpace(&erased));
        ASSERT_EQ(erased, eraseSpaceByPieces(text)) << "text \"" << text << "\"";
    }
}

TEST(EraseSpace, RefusesALoneQuote) {
    std::string text = "\"";
    CaptureStdout out;
    EXPECT_FALSE(eraseSpace(&text));
    EXPECT_EQ(text, "\"");
    // The text and the divider are both a double quote printed between double quotes, hence three
    // in a row twice.
    EXPECT_EQ(out.text(), "Error in eraseSpace() : Unable to divide \"\"\" by \"\"\"\n");
}

// The rule itself, applied literally: the reference the one-pass implementation must match.
std::string eraseByRepeatedSearch(std::string text, const std::string& target) {
    // The search starts again from the front after each deletion, because the characters that
    // close up can form an occurrence further left. Each round shortens the text by one, so the
    // loop ends, provided target is not empty: an empty one is found even in an empty text.
    for (auto p = text.find(target); p != std::string::npos; p = text.find(target)) {
        text.erase(p, 1);
    }
    return text;
}

TEST(CleanPlaylistText, DropsCommentsLineFeedsAndBlanksOutsideQuotes) {
    // Covers the passes together: eraseComment leaves the blanks that stood before "// call",
    // eraseSpace then takes them, and the blank inside "a b.wav" survives both.
    std::string text =
        "// scene\nbirds = (\n  _main = (x, 200);  // call\n  x = \"a b.wav\";\n);\n";
    cleanPlaylistText(&text);
    EXPECT_EQ(text, "birds=(_main=(x,200);x=\"a b.wav\";);");
}

TEST(EraseString, DeletesTheFirstCharacterOfTheLeftmostOccurrence) {
    struct Case {
        std::string before;
        const char* target;
        std::string after;
    };
    // In "ababb" the target "abb" first occurs at 2; deleting that a gives "abbb", which now holds
    // it at 0, and deleting again gives "bbb".
    const std::vector<Case> cases = {
        {"a b  c", " ", "abc"},
        {"xxx", "x", ""},
        {"a\tb\n", "\n", "a\tb"},
        {"aab", "ab", "b"},
        {"abab", "ab", "bb"},
        // Deleting at the end of "abab" uncovers an occurrence that starts further left.
        {"ababb", "abb", "bbb"},
        {"ab", "abc", "ab"},
        {"", "a", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.before + "\" target \"" + c.target + "\"");
        std::string text = c.before;
        eraseString(&text, c.target);
        EXPECT_EQ(text, c.after);
    }
}

TEST(EraseString, MatchesTheRuleOnEveryShortText) {
    // Each target has at least two characters, since a single one takes a separate path in
    // eraseString. They differ in how they overlap themselves: "ab" not at all, "aa" by one
    // character, "abab" by two, which exercises the fallback in matchStep.
    const std::vector<std::string> targets = {"ab", "ba", "aa", "aab", "abb", "aba", "abab"};
    for (const std::string& target : targets) {
        // Every text over {a, b} of up to 12 characters.
        for (int length = 0; length <= 12; ++length) {
            // Each number below 2^length spells one text, with bit i choosing character i: for
            // length 3, bits 4 gives "aab". Lengths 0 to 12 make 8191 texts for each target.
            for (int bits = 0; bits < (1 << length); ++bits) {
                std::string text;
                for (int i = 0; i < length; ++i) text += (bits >> i & 1) ? 'b' : 'a';
                std::string erased = text;
                eraseString(&erased, target);
                ASSERT_EQ(erased, eraseByRepeatedSearch(text, target))
                    << "text \"" << text << "\" target \"" << target << "\"";
            }
        }
    }
}

TEST(IsNumber, AcceptsDecimalDigitsOnly) {
    struct Case {
        std::string text;
        bool expected;
    };
    // The empty text passes because no character fails the check. The s suffix keeps the NUL byte
    // in "5\0" as a second character, and it is refused like any other non-digit.
    const std::vector<Case> cases = {
        {"0", true},   {"123", true},  {"007", true}, {"", true},    {"-5", false},
        {"+5", false}, {"1.5", false}, {" 5", false}, {"5a", false}, {"5\0"s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        // Passing the address picks the overload for a pointer, which forwards to the one for a
        // string_view, so both are exercised.
        EXPECT_EQ(isNumber(&c.text), c.expected);
    }
}

}  // namespace
