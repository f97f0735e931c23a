#include "text/source_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/all_texts.h"
#include "tests/capture_stdout.h"
#include "text/source_text.h"

namespace {

// The cleaning written out plainly, each kept byte with its offset in the file: comments and line
// feeds go line by line, then blanks and tabs outside quotes; an unterminated quote is closed at
// the end of the file, or goes when nothing follows it; a lone quote stays.
struct Kept {
    std::string text;
    std::vector<std::size_t> offsets;
};

Kept cleanByHand(const std::string& file) {
    Kept code;
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t end = file.find('\n', start);
        if (end == std::string::npos) end = file.size();
        const std::size_t comment = file.find("//", start);
        const std::size_t codeEnd = comment < end ? comment : end;
        for (std::size_t i = start; i < codeEnd; ++i) {
            code.text.push_back(file[i]);
            code.offsets.push_back(i);
        }
        start = end + 1;
    }
    if (code.text == "\"") return code;
    Kept kept;
    bool quoted = false;
    for (std::size_t i = 0; i < code.text.size(); ++i) {
        const char c = code.text[i];
        if (c == '"') quoted = !quoted;
        if (!quoted && c != '"' && (c == ' ' || c == '\t')) continue;
        kept.text.push_back(c);
        kept.offsets.push_back(code.offsets[i]);
    }
    if (quoted && !kept.text.empty() && kept.text.back() == '"') {
        kept.text.pop_back();
        kept.offsets.pop_back();
    } else if (quoted) {
        kept.text.push_back('"');
        kept.offsets.push_back(file.size());
    }
    return kept;
}

TEST(SourceMap, EveryCleanedByteKnowsItsOffsetInTheFile) {
    // Every file of up to seven bytes made of what cleaning looks at, and a longer mix.
    std::vector<std::string> files = allTexts("/\n \"a\t", 7);
    files.push_back("x = \"a b\"; // c \"d\n  y\t=\t\"e//f\" ;\n\"g h");
    for (const std::string& file : files) {
        SCOPED_TRACE(testing::PrintToString(file));
        const Kept expected = cleanByHand(file);
        std::string text = file;
        CaptureStdout out;  // a lone quote is reported there
        cleanPlaylistText(&text);
        const std::string reported = out.text();
        const SourceMap map = mapPlaylistCleaning(file);
        ASSERT_EQ(text, expected.text);
        ASSERT_EQ(out.text(), reported) << "mapping reported again";
        for (std::size_t i = 0; i < text.size(); ++i) {
            ASSERT_EQ(map.fileOffset(i), expected.offsets[i]) << "byte " << i;
        }
        // The end of the text is the end of the file.
        ASSERT_EQ(map.fileOffset(text.size()), file.size());
    }
}

TEST(SourceMap, FindsTheCleanedByteOfAPlaceInTheFile) {
    const std::string file = "ab // c\n  d e\n";
    std::string text = file;
    cleanPlaylistText(&text);
    const SourceMap map = mapPlaylistCleaning(file);
    ASSERT_EQ(text, "abde");
    EXPECT_EQ(map.textOffset(0, text.size()), 0u);
    EXPECT_EQ(map.textOffset(1, text.size()), 1u);
    EXPECT_EQ(map.textOffset(2, text.size()), 2u);   // deleted: the next kept byte, d
    EXPECT_EQ(map.textOffset(10, text.size()), 2u);  // d itself
    EXPECT_EQ(map.textOffset(12, text.size()), 3u);  // e
    EXPECT_EQ(map.textOffset(13, text.size()), 4u);  // past the last kept byte: the end
}

TEST(LineIndex, CountsLinesAndByteColumnsFromOne) {
    const LineIndex lines("ab\n\ncd\r\ne");
    struct Case {
        std::size_t offset;
        std::size_t line;
        std::size_t column;
    };
    const Case cases[] = {
        {0, 1, 1}, {1, 1, 2}, {2, 1, 3},  // the line feed ends its own line
        {3, 2, 1},                        // an empty line
        {4, 3, 1}, {6, 3, 3}, {7, 3, 4},  // a carriage return is one more column
        {8, 4, 1}, {9, 4, 2},             // the end of a file without a last line feed
    };
    for (const Case& c : cases) {
        const LineColumn at = lines.at(c.offset);
        EXPECT_EQ(at.line, c.line) << "offset " << c.offset;
        EXPECT_EQ(at.column, c.column) << "offset " << c.offset;
    }
}

}  // namespace
