// The console of the real program: which words end it, what end of input does, that SIGINT,
// SIGTERM and SIGHUP shut it down in order, and that its lines and the players' stay whole.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

const std::string kReminder = "type 'q' and enter to exit";

TEST(ConsoleTest, OtherWordsRemindAndOnlyWholeQEnds) {
    TempDir dir;
    dir.write("playlist.txt", "");
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start());
    program.write("Q quit q!\n");
    ASSERT_TRUE(program.waitForLine(kReminder, 4)) << joinLines(program.lines());
    // Two words on one line: the first reminds, the second ends.
    program.write("x q\n");

    EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
    std::vector<std::string> expected = startLines();
    expected.insert(expected.end(), 4, kReminder);
    for (const std::string& line : shutdownLines(0)) expected.push_back(line);
    EXPECT_EQ(program.lines(), expected);
}

// Song e rests ten minutes at a time, endlessly; song f rests once, briefly, and ends by itself.
void writeEndlessAndFiniteScene(const TempDir& dir) {
    dir.write("playlist.txt",
              "e = (_main = wait; _param = (_infinite, 0, 100); wait = 600000;);\n"
              "f = (_main = wait; _param = (1, 0, 100); wait = 200;);\n");
}

TEST(ConsoleTest, SignalShutsDownInOrderWhetherOrNotInputHasEnded) {
    struct Case {
        int signal;
        bool inputEnded;
    };
    // SIGHUP: the terminal was closed.
    const Case cases[] = {{SIGTERM, true}, {SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.inputEnded ? ", input ended" : ""));
        TempDir dir;
        writeEndlessAndFiniteScene(dir);
        ProgramRunner program(dir.path());
        ASSERT_TRUE(program.start());
        if (c.inputEnded) program.closeInput();
        // With input ended, f finishing must not end the program while e still plays.
        ASSERT_TRUE(program.waitForLine("f done")) << joinLines(program.lines());
        program.sendSignal(c.signal);

        EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
        const std::vector<std::string> lines = program.lines();
        std::vector<std::string> tail = shutdownLines(0);
        tail.insert(tail.begin() + 1, "e done");
        expectRunLines(
            lines, {"f done", "playing 1 time(s) of \"f\"", "playing infinite time(s) of \"e\""},
            tail);
    }
}

TEST(ConsoleTest, EndOfInputLetsFiniteSongsFinishThenShutsDown) {
    TempDir dir;
    dir.write("playlist.txt",
              "one = (_main = wait; _param = (1, 0, 100); wait = 300;);\n"
              "two = (_main = wait; _param = (2, 0, 100); wait = 300;);\n");
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start());
    program.closeInput();

    EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
    const std::vector<std::string> lines = program.lines();
    expectRunLines(
        lines,
        {"one done", "playing 1 time(s) of \"one\"", "playing 2 time(s) of \"two\"", "two done"},
        shutdownLines(0));
}

TEST(ConsoleTest, LastWordBeforeEndOfInputCountsWithoutALineEnd) {
    TempDir dir;
    writeEndlessAndFiniteScene(dir);
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start());
    program.write("q");
    program.closeInput();

    // Without the word the endless song would keep the program running past the bound.
    EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
    EXPECT_NE(lineIndex(program.lines(), "quellvar is terminated"), -1)
        << joinLines(program.lines());
}

TEST(ConsoleTest, AWordWithoutEndTakesNoMemoryAndIsNoQ) {
    TempDir dir;
    dir.write("playlist.txt", "");
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine(kReminder)) << joinLines(program.lines());
    const long before = program.peakMemoryKb();
    ASSERT_GT(before, 0);

    // 64 MB of q without white space: one word, too long to be "q", held only in part.
    const std::string block(1 << 20, 'q');
    for (int i = 0; i < 64; ++i) program.write(block);
    program.write("\n");
    ASSERT_TRUE(program.waitForLine(kReminder, 2)) << joinLines(program.lines());
    EXPECT_LT(program.peakMemoryKb() - before, 16 * 1024);
    program.write("q\n");

    EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
    std::vector<std::string> expected = startLines();
    expected.push_back(kReminder);
    for (const std::string& line : shutdownLines(0)) expected.push_back(line);
    EXPECT_EQ(program.lines(), expected);
}

bool startsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

TEST(ConsoleTest, LinesStayWholeWhileWordsAreTypedDuringAFloodOfPlayerLines) {
    // Twenty endless songs start a three-second tone every millisecond: sixteen tones ring
    // at once, and every other start prints its line, thousands a second.
    const int songs = 20;
    const int words = 20000;
    TempDir dir;
    dir.write("wav/long.wav", wavBytes(sineWave(440, 3000, 2000)));
    std::string playlist;
    std::vector<std::string> expected = startLines();
    for (int i = 0; i < songs; ++i) {
        const std::string name = "s" + std::to_string(i);
        playlist +=
            name + " = (_main = (x, 1); _param = (_infinite, 0, 100); x = \"wav/long.wav\";);\n";
        expected.push_back("playing infinite time(s) of \"" + name + "\"");
        expected.push_back(name + " done");
    }
    dir.write("playlist.txt", playlist);
    const std::string noChannel = "wav/long.wav : Unable to play channel : ";
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine(kReminder)) << joinLines(program.lines());
    // The mixer refuses a note only when it is due, a few buffers after it was handed over.
    ASSERT_TRUE(program.waitForLineStarting(noChannel)) << joinLines(program.lines());

    // Typed in lines of a hundred words each, as fast as the console takes them.
    std::string line;
    for (int i = 0; i < 100; ++i) line += "x ";
    line.back() = '\n';
    for (int i = 0; i < words / 100; ++i) program.write(line);
    program.write("q\n");

    EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
    const std::vector<std::string> lines = program.lines();
    ASSERT_GT(lines.size(), 3u);
    for (const std::string& known : shutdownLines(0)) expected.push_back(known);
    int reminders = 0;
    int noChannelLines = 0;
    std::string noChannelLine;
    int unknown = 0;
    for (const std::string& printed : lines) {
        if (printed == kReminder) {
            ++reminders;
        } else if (startsWith(printed, noChannel) &&
                   (noChannelLine.empty() || printed == noChannelLine)) {
            // One text for every start that found no channel.
            noChannelLine = printed;
            ++noChannelLines;
        } else if (lineIndex(expected, printed) == -1 && !isHaltingLine(printed)) {
            if (++unknown <= 5) ADD_FAILURE() << "not a line of the program: \"" << printed << "\"";
        }
    }
    EXPECT_EQ(unknown, 0);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), startLines());
    // The start-up reminder and one for each word typed.
    EXPECT_EQ(reminders, 1 + words);
    EXPECT_GT(noChannelLines, 0);
    EXPECT_EQ(program.unfinishedLine(), "");
}

}  // namespace
