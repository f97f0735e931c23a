// The console of the real program: which words end it, what end of input does, and that SIGINT
// and SIGTERM shut it down in order.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "tests/program_runner.h"
#include "tests/temp_dir.h"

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
    const Case cases[] = {{SIGTERM, true}, {SIGINT, false}, {SIGTERM, false}};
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
        ASSERT_EQ(lines.size(), 12u) << joinLines(lines);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), startLines());
        EXPECT_EQ(sortedRange(lines, 3, 6),
                  (std::vector<std::string>{"f done", "playing 1 time(s) of \"f\"",
                                            "playing infinite time(s) of \"e\""}));
        std::vector<std::string> tail = shutdownLines(0);
        tail.insert(tail.begin() + 1, "e done");
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()), tail);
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
    ASSERT_EQ(lines.size(), 12u) << joinLines(lines);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), startLines());
    EXPECT_EQ(sortedRange(lines, 3, 7),
              (std::vector<std::string>{"one done", "playing 1 time(s) of \"one\"",
                                        "playing 2 time(s) of \"two\"", "two done"}));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 7, lines.end()), shutdownLines(0));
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

}  // namespace
