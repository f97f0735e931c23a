// Hostile playlists given to the real program. However broken the playlist, the program refuses it
// with a clear message or plays it, and then shuts down in order: never a signal, never a hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "mixer/mixer_settings.h"
#include "tests/broken_sounds.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

const std::string kBanner = "Quellvar ver 1.0.1";
const std::string kFailed = "Quellvar Initialization Failed";
const std::string kReminder = "type 'q' and enter to exit";
// Printed once per enclosing multi-pattern when a deep tree is refused: how many depends on the
// depth reached, so a run of them is compared as one line.
const std::string kItemFailed = "MultiPattern::growTree Error";

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::string> range(const std::vector<std::string>& lines, std::size_t begin,
                               std::size_t end) {
    end = std::min(end, lines.size());
    begin = std::min(begin, end);
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(begin),
                                    lines.begin() + static_cast<std::ptrdiff_t>(end));
}

std::vector<std::string> withItemFailuresOnce(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        if (line == kItemFailed && !kept.empty() && kept.back() == kItemFailed) continue;
        kept.push_back(line);
    }
    return kept;
}

// Failure messages quote whole playlists; the first characters of each line are enough to read.
std::string shortLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < 40; ++i) text += lines[i].substr(0, 160) + "\n";
    return text;
}

// True when lines end with the shutdown sequence, whatever number the "halting " line holds and
// however many players print their " done" line once the stop has been announced.
bool endsWithShutdown(const std::vector<std::string>& lines) {
    const std::vector<std::string> expected = shutdownLines(0);
    const std::size_t last = expected.size() - 1;  // the lines from "halting " on
    if (lines.size() < expected.size()) return false;
    std::size_t i = lines.size() - last;
    if (!isHaltingLine(lines[i])) return false;
    if (range(lines, i + 1, lines.size()) != range(expected, 2, expected.size())) return false;
    const std::string done = " done";
    while (i > 0 && lines[i - 1].size() > done.size() &&
           lines[i - 1].compare(lines[i - 1].size() - done.size(), done.size(), done) == 0) {
        --i;
    }
    return i > 0 && lines[i - 1] == expected[0];
}

// Runs the program on dir's playlist.txt, which it must refuse: status 255, and after the banner
// and the start-up messages "Quellvar Initialization Failed" and the shutdown, nothing playing.
// Returns the start-up messages, the first one still behind "initializing...".
std::vector<std::string> refusedStartUp(const TempDir& dir) {
    ProgramRunner program(dir.path());
    EXPECT_TRUE(program.start());
    program.closeInput();
    EXPECT_EQ(program.waitForExit(), 255) << program.errorOutput();
    const std::vector<std::string> lines = program.lines();
    const std::size_t tail = 1 + shutdownLines(0).size();
    if (lines.size() < 2 + tail || lines.front() != kBanner) {
        ADD_FAILURE() << shortLines(lines);
        return {};
    }
    EXPECT_EQ(range(lines, lines.size() - tail, lines.size()), concat({kFailed}, shutdownLines(0)))
        << shortLines(lines);
    return range(lines, 1, lines.size() - tail);
}

// Starts the program on dir's playlist.txt, waits until wanted lines have been printed (empty:
// the reminder only), then types "q". Expects status 0 and the shutdown as the last lines;
// returns every line.
std::vector<std::string> playedThenQuit(const TempDir& dir, const std::vector<std::string>& wanted,
                                        std::chrono::milliseconds bound = kLineBound) {
    ProgramRunner program(dir.path());
    EXPECT_TRUE(program.start());
    EXPECT_TRUE(program.waitForLine(kReminder, 1, bound)) << shortLines(program.lines());
    for (const std::string& line : wanted) {
        EXPECT_TRUE(program.waitForLine(line, 1, bound)) << line << "\n"
                                                         << shortLines(program.lines());
    }
    program.write("q\n");
    EXPECT_EQ(program.waitForExit(bound + kExitBound), 0) << program.errorOutput();
    const std::vector<std::string> lines = program.lines();
    EXPECT_TRUE(endsWithShutdown(lines)) << shortLines(lines);
    return lines;
}

std::string repeat(const std::string& text, int times) {
    std::string all;
    all.reserve(text.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

TEST(HostilePlaylistTest, TreesThatWouldNeverEndOrNeverFitAreRefused) {
    struct Case {
        std::string name;
        std::string playlist;
        std::vector<std::string> messages;
    };
    std::string chain;
    for (int i = 0; i < 100000; ++i) {
        chain += "a" + std::to_string(i) + "=a" + std::to_string(i + 1) + ";";
    }
    const std::string parentheses = repeat("(", 100000) + "x" + repeat(")", 100000);
    const Case cases[] = {
        {"an alias cycle through three sub-patterns",
         "s = (_main = (a, 1); a = (b, 2); b = (c : d = 1 : 1); c = a; d = 3;);\n",
         {"initializing...sub-pattern \"a\" refers to itself", "s : growTree error",
          "Analyzing File String Failed"}},
        {"a chain of 100,000 sub-patterns, each referring to the next",
         "s=(_main=a0;" + chain + "a100000=1);",
         {"initializing...Pattern tree deeper than 1000 levels", "s : growTree error",
          "Analyzing File String Failed"}},
        {"100,000 nested groups",
         "s=(_main=(" + repeat("x,(", 100000) + "x" + repeat(")", 100000) + ");x=1);",
         {"initializing...Pattern trees larger than 64 MB of text", kItemFailed,
          "s : growTree error", "Analyzing File String Failed"}},
        {"a name in 100,000 parentheses",
         "s=(_main=" + parentheses + ";x=1);",
         {"initializing...can't understand as Pattern Object \"" +
              parentheses.substr(1, parentheses.size() - 2) + "\"",
          "s : growTree error", "Analyzing File String Failed"}},
        {"a lone double quote",
         "\"",
         {"initializing...Error in eraseSpace() : Unable to divide \"\"\" by \"\"\"",
          "statement 1 \"\"\" is not of the form name=(...)", "Analyzing File String Failed"}},
        {"a NUL byte inside a statement",
         std::string("s=(_main=x;\0x=1);", 17),
         {"initializing...Error in combinePattern() : lst_str.size() != 2",
          "\tlst_str is : \"(_main=x;\"", "can't create Song s", "Analyzing File String Failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("playlist.txt", c.playlist);
        EXPECT_EQ(withItemFailuresOnce(refusedStartUp(dir)), c.messages);
    }
}

// One song whose _main is a sequence of items empty items (rests of no length).
std::string emptyItems(int items) {
    return "s=(_main=(" + std::string(static_cast<std::size_t>(items), ',') + ");x=1);\n";
}

TEST(HostilePlaylistTest, TenMillionEmptyItemsAreRefusedBeforeTheyTakeTheMemory) {
    // Made as they came, these 10 MB took about 4 GB; counted first, they are refused as text.
    TempDir dir;
    dir.write("playlist.txt", emptyItems(10000000));
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start());
    program.closeInput();
    ASSERT_EQ(program.waitForExit(), 255) << program.errorOutput();
    const std::vector<std::string> lines = program.lines();
    ASSERT_GE(lines.size(), 4u) << shortLines(lines);
    EXPECT_EQ(range(lines, 1, 4),
              (std::vector<std::string>{
                  "initializing...Pattern trees larger than the memory budget of 1 GB",
                  "s : growTree error", "Analyzing File String Failed"}));
    EXPECT_NE(program.errorOutput().find(
                  "playlist.txt:1:11: song \"s\": the pattern trees would take more than the "
                  "memory budget of 1 GB"),
              std::string::npos)
        << program.errorOutput().substr(0, 400);
    // The text itself, read and cleaned, is most of what remains.
    EXPECT_LT(program.peakMemoryKb(), 256 * 1024);
}

TEST(HostilePlaylistTest, TheMemoryBudgetIsWhatTheOptionSays) {
    // 200,000 empty items: some 60 MB of trees.
    TempDir dir;
    dir.write("playlist.txt", emptyItems(200000));
    struct Case {
        std::vector<std::string> options;
        int status;
        std::string line;  // the first line after the banner
    };
    const Case cases[] = {
        {{"--check"}, 0, "initializing...done"},
        {{"--check", "--memory-budget", "16M"},
         255,
         "initializing...Pattern trees larger than the memory budget of 16 MB"},
        {{"--check", "--memory-budget=1g"}, 0, "initializing...done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.back());
        ProgramRunner program(dir.path());
        ASSERT_TRUE(program.start(c.options));
        program.closeInput();
        EXPECT_EQ(program.waitForExit(), c.status) << program.errorOutput().substr(0, 400);
        const std::vector<std::string> lines = program.lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1], c.line);
    }
    for (const char* refused : {"0M", "16", "16K", "1025G", "M", "-1G"}) {
        SCOPED_TRACE(refused);
        ProgramRunner program(dir.path());
        ASSERT_TRUE(program.start({"--memory-budget", refused}));
        EXPECT_EQ(program.waitForExit(), 2);
        EXPECT_NE(program.errorOutput().find("expected a size from 1M to 1024G"), std::string::npos)
            << program.errorOutput();
    }
}

TEST(HostilePlaylistTest, BrokenSoundFilesAreRefusedWithTheLoadersReason) {
    const std::string good = wavBytes(sineWave(440, 200));
    // What stands at wav/bad.wav: bytes, or (no bytes) a named pipe no one writes to, or a folder.
    enum class Kind { kBytes, kPipe, kFolder };
    struct Case {
        std::string name;
        Kind kind;
        std::string bytes;
        std::string reason;  // empty: libsndfile's
    };
    std::vector<Case> cases = {
        {"samples cut short", Kind::kBytes, good.substr(0, 1000), ""},
        {"a named pipe", Kind::kPipe, "", "wav/bad.wav is not a regular file"},
        {"a folder", Kind::kFolder, "", "wav/bad.wav is not a regular file"},
    };
    for (const BrokenSound& broken : brokenSounds())
        cases.push_back({broken.name, Kind::kBytes, broken.bytes, broken.reason});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("wav/good.wav", good);
        const std::string bad = dir.file("wav/bad.wav");
        if (c.kind == Kind::kBytes) dir.write("wav/bad.wav", c.bytes);
        if (c.kind == Kind::kPipe) {
            ASSERT_EQ(mkfifo(bad.c_str(), 0644), 0);
        }
        if (c.kind == Kind::kFolder) {
            ASSERT_EQ(mkdir(bad.c_str(), 0755), 0);
        }
        dir.write("playlist.txt",
                  "s = (_main = (g, 100, b); g = \"wav/good.wav\"; "
                  "b = \"wav/bad.wav\";);\n");
        std::string reason = c.reason.empty() ? libsndfileReason(bad) : c.reason;
        // Samples cut short are no fault: the file plays what it holds.
        const bool refused = !reason.empty();
        if (!refused) {
            playedThenQuit(dir, {"playing 1 time(s) of \"s\"", "s done"});
            continue;
        }
        // The decoder's reason, or ours for what is no file or is out of bounds, follows the
        // file name.
        EXPECT_EQ(refusedStartUp(dir),
                  (std::vector<std::string>{
                      "initializing... : Unable to Open Audio File : \"wav/bad.wav\" : " + reason,
                      "Error : Note::sound.load() returns false", "s : growTree error",
                      "Analyzing File String Failed"}));
    }
}

TEST(HostilePlaylistTest, ACycleTheRootNeverReachesPlays) {
    TempDir dir;
    dir.write("playlist.txt",
              "s = (_main = (x, 1); x = 2; a = (b, 1); b = (c : x = 1 : 1); c = a;);\n");
    EXPECT_EQ(
        playedThenQuit(dir, {"s done"}),
        concat(startLines(), concat({"playing 1 time(s) of \"s\"", "s done"}, shutdownLines(0))));
}

TEST(HostilePlaylistTest, TwentyDigitNumbersAreReadAsTheirLimits) {
    // Every number a playlist holds, far beyond what an int holds, both signs.
    const std::string huge = "99999999999999999999";
    TempDir dir;
    dir.write("playlist.txt", "big = (_main = (p, w, r); _param = (" + huge + ", " + huge + ", " +
                                  huge +
                                  ");\n"
                                  "       r = " +
                                  huge + "; w = 1to" + huge +
                                  ";\n"
                                  "       p = (a : b = " +
                                  huge + " : " + huge +
                                  "); a = 1; b = 2;);\n"
                                  "neg = (_main = (p, w); _param = (-" +
                                  huge + ", -" + huge + ", -" + huge +
                                  ");\n"
                                  "       w = " +
                                  huge + "to" + huge +
                                  ";\n"
                                  "       p = (a : b = -" +
                                  huge + " : " + huge + "); a = 1; b = 2;);\n");
    const std::vector<std::string> lines =
        playedThenQuit(dir, {"playing 1 time(s) of \"big\"", "playing 1 time(s) of \"neg\""});
    ASSERT_EQ(lines.size(), 18u + shutdownLines(0).size() - 1) << shortLines(lines);
    EXPECT_EQ(
        range(lines, 0, 13),
        (std::vector<std::string>{
            kBanner, "initializing...can't understand as number of times loop \"2147483647\"",
            "number of times loop set to 1", "can't understand as angle \"2147483647\"",
            "can't understand as distance 2147483647, must be 0-255.", "parameters set to default",
            "can't understand as number of times loop \"-2147483648\"",
            "number of times loop set to 1", "can't understand as angle \"-2147483648\"",
            "can't understand as distance -2147483648, must be 0-255.", "parameters set to default",
            "done", kReminder}))
        << shortLines(lines);
    EXPECT_EQ(
        sortedRange(lines, 13, 15),
        (std::vector<std::string>{"playing 1 time(s) of \"big\"", "playing 1 time(s) of \"neg\""}));
    // Both songs sit in rests of about 25 days when "q" comes: the rests end at the stop.
    EXPECT_EQ(lines[15], "terminating all threads...");
    EXPECT_EQ(sortedRange(lines, 16, 18), (std::vector<std::string>{"big done", "neg done"}));
}

TEST(HostilePlaylistTest, TextAfterANulByteIsNotRead) {
    TempDir dir;
    dir.write("playlist.txt", std::string("a = (_main = (x, 1); x = 1;);\0b = (((;;==", 42));
    EXPECT_EQ(
        playedThenQuit(dir, {"a done"}),
        concat(startLines(), concat({"playing 1 time(s) of \"a\"", "a done"}, shutdownLines(0))));
}

TEST(HostilePlaylistTest, RandomBytesEndInOrder) {
    // Bytes of every value but NUL, which would end the text where it stands.
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::string bytes;
        for (int i = 0; i < 65536; ++i) bytes.push_back(static_cast<char>(1 + random() % 255));
        TempDir dir;
        dir.write("playlist.txt", bytes);
        ProgramRunner program(dir.path());
        ASSERT_TRUE(program.start());
        program.write("q\n");
        program.closeInput();
        const int status = program.waitForExit();
        const std::vector<std::string> lines = program.lines();
        ASSERT_TRUE(status == 0 || status == 255) << status << " " << program.errorOutput();
        ASSERT_TRUE(lines.size() > shutdownLines(0).size() && endsWithShutdown(lines))
            << shortLines(lines);
        if (status == 255) {
            EXPECT_EQ(lines[lines.size() - shutdownLines(0).size() - 1], kFailed);
        } else {
            EXPECT_NE(lineIndex(lines, kReminder), -1) << shortLines(lines);
        }
    }
}

TEST(HostilePlaylistTest, HugeSparsePlaylistIsRefusedUnread) {
    // 100 GB that the file system does not hold: a size no playlist has, whatever it reads as.
    TempDir dir;
    dir.write("playlist.txt", "");
    ASSERT_EQ(truncate(dir.file("playlist.txt").c_str(), std::int64_t{100} << 30), 0);
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start());
    program.closeInput();

    EXPECT_EQ(program.waitForExit(), 255) << program.errorOutput();
    EXPECT_EQ(program.lines(),
              concat({kBanner, "initializing...Unable to Open file \"playlist.txt\"",
                      "Unable to load file playlist.txt", kFailed},
                     shutdownLines(0)));
    EXPECT_EQ(program.errorOutput(),
              "quellvar: playlist.txt: larger than 256 MB, more than a playlist may hold\n");
}

TEST(HostilePlaylistTest, TenMegabytePlaylistPlays) {
    // Comments, a rest written with three million digits, a choice among 10,000 items, a sequence
    // of 10,000 rests and two megabytes of blanks and tabs, then comments up to 10 MB.
    const std::string comment = "// " + std::string(96, 'c') + "\n";
    std::string playlist = repeat(comment, 10000);
    playlist += "long = (\n    _main = (x, y, z);\n    _param = (1, 0, 100);\n";
    playlist += "    x = " + std::string(3 << 20, '0') + "5;\n";
    playlist += "    y = (" + repeat("0 : ", 9999) + "0 = " + repeat("1 : ", 9999) + "1);\n";
    playlist += "    z = (" + repeat("0, ", 9999) + "0);\n";
    playlist += repeat("\t" + std::string(1000, ' ') + "\n", 2000);
    playlist += ");\n";
    while (playlist.size() < (10u << 20)) playlist += comment;
    TempDir dir;
    dir.write("playlist.txt", playlist);

    const std::vector<std::string> lines = playedThenQuit(dir, {"long done"});
    EXPECT_EQ(lines, concat(startLines(), concat({"playing 1 time(s) of \"long\"", "long done"},
                                                 shutdownLines(0))));
}

TEST(HostilePlaylistTest, TwoThousandSongsAllStartAndFinishSharingSixteenChannels) {
    // Each song starts a three-second tone twice: the first sixteen take the channels, every
    // other start is skipped with its line.
    const int songs = 2000;
    TempDir dir;
    dir.write("wav/tone.wav", wavBytes(sineWave(440, 3000, 2000)));
    std::string playlist;
    for (int i = 0; i < songs; ++i) {
        playlist += "s" + std::to_string(i) +
                    " = (_main = (x, 50); _param = (2, 0, 100); x = \"wav/tone.wav\";);\n";
    }
    dir.write("playlist.txt", playlist);
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start());
    // With input ended the program shuts down once every player has finished.
    program.closeInput();
    // Two thousand threads under a sanitizer on a busy machine: a bound of its own.
    ASSERT_EQ(program.waitForExit(std::chrono::minutes(5)), 0) << program.errorOutput();

    const std::vector<std::string> lines = program.lines();
    ASSERT_GT(lines.size(), 3 + shutdownLines(0).size());
    EXPECT_EQ(range(lines, 0, 3), startLines());
    EXPECT_TRUE(endsWithShutdown(lines)) << shortLines(lines);
    std::vector<std::string> expectedPlayers;
    for (int i = 0; i < songs; ++i) {
        const std::string name = "s" + std::to_string(i);
        expectedPlayers.push_back("playing 2 time(s) of \"" + name + "\"");
        expectedPlayers.push_back(name + " done");
    }
    std::vector<std::string> players;
    std::string skipped;
    int skips = 0;
    for (std::size_t i = 3; i + shutdownLines(0).size() < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("wav/tone.wav : Unable to play channel : ", 0) == 0) {
            // One text for every skip: no two players' messages mixed.
            if (skipped.empty()) skipped = line;
            EXPECT_EQ(line, skipped);
            ++skips;
            continue;
        }
        players.push_back(line);
    }
    EXPECT_EQ(sortedRange(players, 0, players.size()),
              sortedRange(expectedPlayers, 0, expectedPlayers.size()));
    // The first starts find free channels; of 4,000 starts of three-second tones many
    // find none.
    EXPECT_GT(skips, 0);
    EXPECT_LE(skips, 2 * songs - kSoundsAtOnce);
}

}  // namespace
