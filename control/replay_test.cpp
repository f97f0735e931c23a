/*
 * Feeds parseReplay tables of texts, some accepted and some refused, and then checks
 * readReplayFile against real paths in a temporary folder. Accepted entries are compared as
 * strings of frame, command and line number; refusals are compared with the whole error message,
 * so a change of wording in the replay reader or in decodeCommand shows up here.
 */
#include "control/replay.h"

#include <gtest/gtest.h>

#include "tests/temp_dir.h"

namespace {

TEST(ReplayTest, ReadsFramesAndMomentsInOrderSkippingCommentsAndBlankLines) {
    struct Case {
        const char* what;
        std::string text;
        int rate;
        std::vector<std::string> entries;  // "FRAME COMMAND @LINE"
    };
    const Case cases[] = {
        {"an empty file", "", 44100, {}},
        {"a log",
         "0 /quellvar/song/rain/mute\n1024 /quellvar/gain -6 0.5\n",
         44100,
         {"0 /quellvar/song/rain/mute @1", "1024 /quellvar/gain -6 0.5 @2"}},
        {"a score of moments",
         "10s /quellvar/song/birds/mute\n1m30s /quellvar/song/birds/unmute\n"
         "1h /quellvar/quit\n",
         48000,
         {"480000 /quellvar/song/birds/mute @1", "4320000 /quellvar/song/birds/unmute @2",
          "172800000 /quellvar/quit @3"}},
        {"moments rounded to the nearest frame",
         "0s /quellvar/reload\n250ms /quellvar/reload\n",
         22050,
         {"0 /quellvar/reload @1", "5513 /quellvar/reload @2"}},
        {"comments, blanks and tabs, carriage returns",
         "# the evening\n\n  \t\n  # indented\r\n2s\t/quellvar/gain\t-3\r\n 3s  /quellvar/fade_out "
         " 5\n",
         1000,
         {"2000 /quellvar/gain -3 @5", "3000 /quellvar/fade_out 5 @6"}},
        {"frames and moments mixed, equal ones kept in order",
         "100 /quellvar/song/a/stop\n100 /quellvar/song/b/stop\n1s /quellvar/song/a/start\n"
         "1000 /quellvar/song/b/start\n",
         1000,
         {"100 /quellvar/song/a/stop @1", "100 /quellvar/song/b/stop @2",
          "1000 /quellvar/song/a/start @3", "1000 /quellvar/song/b/start @4"}},
        {"numbers in every form",
         "0 /quellvar/gain +3 .5\n0 /quellvar/gain -6.25 1e-3\n"
         "0 /quellvar/gain -6 2.\n",
         44100,
         {"0 /quellvar/gain 3 0.5 @1", "0 /quellvar/gain -6.25 0.001 @2",
          "0 /quellvar/gain -6 2 @3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ReplayEntry> entries;
        std::string error;
        ASSERT_TRUE(parseReplay(c.text, "score.txt", c.rate, &entries, &error)) << error;
        std::vector<std::string> read;
        for (const ReplayEntry& entry : entries) {
            // formatCommand writes numbers in one form, so "+3 .5" and "3 0.5" compare equal: the
            // test looks at the values read and not at their spelling.
            read.push_back(std::to_string(entry.frame) + " " + formatCommand(entry.command) + " @" +
                           std::to_string(entry.line));
        }
        EXPECT_EQ(read, c.entries);
    }
}

TEST(ReplayTest, RefusesAFileWithOneBadLineSayingWhereAndWhy) {
    // Shared by the rows whose first word is no time; each adds the refused word in quotes.
    constexpr const char* kNotATime =
        "score.txt:1: expected a frame, or a moment with its unit such as 90s, 10m or 1h30m, "
        "first, not ";
    struct Case {
        std::string text;
        std::string error;
    };
    // The order of the checks decides which reason is given. "quit now" fails while its argument
    // is read, before the command is decoded, whereas "quit 1" has a proper number and is refused
    // by decodeCommand. The long time has 19 digits, one more than a frame may have, though its
    // value would fit 64 bits. "2s" is frame 2000 at the rate of 1000 used below, so frame 1000
    // after it is out of order.
    const Case cases[] = {
        {"0 /quellvar/reload\n200 /quellvar/quit\n100 /quellvar/reload\n",
         "score.txt:3: out of order: frame 100 comes before frame 200 of line 2"},
        {"2s /quellvar/reload\n1000 /quellvar/quit\n",
         "score.txt:2: out of order: frame 1000 "
         "comes before frame 2000 of line 1"},
        {"0 /quellvar/louder\n", "score.txt:1: /quellvar/louder: unknown address"},
        {"# a comment\n0 /quellvar/gain -120\n",
         "score.txt:2: /quellvar/gain: dB -120 is out of range (-96 to +24)"},
        {"0 /quellvar/gain\n", "score.txt:1: /quellvar/gain: dB is missing"},
        {"0 /quellvar/gain loud\n", "score.txt:1: the argument \"loud\" is not a number"},
        {"0 /quellvar/gain -6 nan\n", "score.txt:1: the argument \"nan\" is not a number"},
        {"0 /quellvar/gain 1e39\n", "score.txt:1: the argument \"1e39\" is too large"},
        {"0 /quellvar/gain 3000000000\n", "score.txt:1: the argument \"3000000000\" is too large"},
        {"0 /quellvar/quit now\n", "score.txt:1: the argument \"now\" is not a number"},
        {"0 /quellvar/quit 1\n", "score.txt:1: /quellvar/quit: takes no arguments"},
        {"0 /quellvar/status\n",
         "score.txt:1: /quellvar/status: answers a sender, and a replay has none"},
        {"0 /quellvar/subscribe 9000\n",
         "score.txt:1: /quellvar/subscribe: answers a sender, and a replay has none"},
        {"10\n", "score.txt:1: a time with no address after it"},
        {"soon /quellvar/quit\n", kNotATime + std::string("\"soon\"")},
        {"1.5 /quellvar/quit\n", kNotATime + std::string("\"1.5\"")},
        {"-5 /quellvar/quit\n", kNotATime + std::string("\"-5\"")},
        {"1234567890123456789 /quellvar/quit\n",
         kNotATime + std::string("\"1234567890123456789\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<ReplayEntry> entries;
        std::string error;
        EXPECT_FALSE(parseReplay(c.text, "score.txt", 1000, &entries, &error));
        EXPECT_EQ(error, c.error);
        // The first row has two good lines before its bad one, so this also shows that lines
        // already read are not handed over.
        EXPECT_TRUE(entries.empty());
    }
}

TEST(ReplayTest, SaysWhyAFileCannotBeRead) {
    TempDir dir;
    std::vector<ReplayEntry> entries;
    std::string error;
    EXPECT_FALSE(readReplayFile(dir.file("missing.txt"), 44100, &entries, &error));
    EXPECT_EQ(error, "cannot read " + dir.file("missing.txt") + ": No such file or directory");
    // A folder can be opened for reading on Linux and fails at the first fread, so this takes the
    // second error path of readReplayFile, the missing file the first.
    EXPECT_FALSE(readReplayFile(dir.path(), 44100, &entries, &error));
    EXPECT_EQ(error, "cannot read " + dir.path() + ": Is a directory");
    dir.write("score.txt", "5s /quellvar/quit\n");
    ASSERT_TRUE(readReplayFile(dir.file("score.txt"), 44100, &entries, &error)) << error;
    // The same vector went through both failures, so a size of 1 shows that they added nothing.
    // The frame is 5 * 44100 = 220500.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].frame, 220500);
}

}  // namespace
