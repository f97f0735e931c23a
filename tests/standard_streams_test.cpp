// The real program's standard streams when they are not a terminal the user types at: closed,
// endless, full, or a pipe whose reader goes away. Whatever they are, the program plays, shuts
// down in order, and its exit status says whether all of its output was written.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/program_runner.h"
#include "tests/temp_dir.h"

namespace {

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A song that rests once, briefly, and ends by itself: with its input ended, the program ends.
const std::string kFiniteScene = "f = (_main = w; _param = (1, 0, 100); w = 200;);\n";
std::vector<std::string> finiteSceneLines() {
    return concat(concat(startLines(), {"playing 1 time(s) of \"f\"", "f done"}), shutdownLines(0));
}

// A song that rests ten minutes at a time, endlessly: only a signal ends the program.
const std::string kEndlessScene = "e = (_main = w; _param = (_infinite, 0, 100); w = 600000;);\n";
const std::string kEndlessPlaying = "playing infinite time(s) of \"e\"";
std::vector<std::string> endlessSceneLines() {
    std::vector<std::string> tail = shutdownLines(0);
    tail.insert(tail.begin() + 1, "e done");
    return concat(concat(startLines(), {kEndlessPlaying}), tail);
}

// Both scenes rest only, so standard error first warns that their song never sounds.
std::string silentSongWarning(const std::string& song) {
    return "playlist.txt:1:1: warning: song \"" + song +
           "\": it can never make a sound: no note of it can ever start\n";
}

const std::string kPipe = "pipe";      // the runner's pipe, as in every other test
const std::string kClosed = "closed";  // the descriptor is closed when the program starts

struct StreamCase {
    std::string name;
    std::string input;   // kPipe (closed by the test at once unless endless), kClosed or a file
    std::string output;  // kPipe, kClosed or a file
    int outputLines;     // lines read before the pipe of standard output is closed; -1: never
    bool endless;        // the endless scene, stopped by SIGTERM once its song plays
    int status;
    std::string error;  // all of standard error after the scene's warning
};

TEST(StandardStreamsTest, EveryKindOfStreamEndsInOrderWithAnHonestStatus) {
    const std::string writeError = "quellvar: error writing standard output: ";
    const StreamCase cases[] = {
        // A closed input is an end of input; without /dev/null in its place the console's own
        // pipe was taken for it and the finite scene never ended.
        {"closed input", kClosed, kPipe, -1, false, 0, ""},
        // With both closed the program read its own lines back as words, for ever.
        {"closed input and output", kClosed, kClosed, -1, false, 0, ""},
        // Input that never ends and holds no white space: no word, no reminder, no growth.
        {"endless input without white space", "/dev/zero", kPipe, -1, true, 0, ""},
        // Output that cannot be written is no success: said once, and the status is 1.
        {"full output", "/dev/null", "/dev/full", -1, false, 1,
         writeError + "No space left on device\n"},
        // As `| head -2`: the scene still plays to its end, and SIGPIPE kills nothing.
        {"output closed early", "/dev/null", kPipe, 2, false, 1, writeError + "Broken pipe\n"},
        {"output closed while playing", kPipe, kPipe, 4, true, 1, writeError + "Broken pipe\n"},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("playlist.txt", c.endless ? kEndlessScene : kFiniteScene);
        ProgramRunner program(dir.path());
        if (c.input != kPipe) program.setStream(0, c.input == kClosed ? "" : c.input);
        if (c.output != kPipe) program.setStream(1, c.output == kClosed ? "" : c.output);
        if (c.outputLines >= 0) program.closeOutputAfter(c.outputLines);
        ASSERT_TRUE(program.start());
        if (c.endless) {
            // The line is read before the pipe closes after it, when it closes at all.
            if (c.output == kPipe) {
                ASSERT_TRUE(program.waitForLine(kEndlessPlaying)) << joinLines(program.lines());
            }
            program.sendSignal(SIGTERM);
        } else {
            program.closeInput();
        }

        EXPECT_EQ(program.waitForExit(), c.status) << program.errorOutput();
        EXPECT_EQ(program.errorOutput(), silentSongWarning(c.endless ? "e" : "f") + c.error);
        std::vector<std::string> expected = c.endless ? endlessSceneLines() : finiteSceneLines();
        if (c.output != kPipe) expected.clear();
        if (c.outputLines >= 0) expected.resize(static_cast<std::size_t>(c.outputLines));
        EXPECT_EQ(program.lines(), expected);
        EXPECT_EQ(program.unfinishedLine(), "");
    }
}

}  // namespace
