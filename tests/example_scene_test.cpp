// The example scene as the build leaves it: every song builds, plays and stops cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/program_runner.h"

namespace {

// The build writes the scene beside the binary, in examples/scene/.
std::string sceneFolder() {
    const std::string binary = QUELLVAR_BINARY;
    return binary.substr(0, binary.rfind('/')) + "/examples/scene";
}

TEST(ExampleSceneTest, EverySongStartsAndTheSceneStopsCleanly) {
    const std::vector<std::string> playing = {
        "playing 1 time(s) of \"welcome\"",       "playing infinite time(s) of \"birds\"",
        "playing infinite time(s) of \"answer\"", "playing infinite time(s) of \"brook\"",
        "playing infinite time(s) of \"drops\"",  "playing infinite time(s) of \"wind\"",
        "playing 12 time(s) of \"chimes\""};
    ProgramRunner program(sceneFolder());
    ASSERT_TRUE(program.start({"playlist.txt"}));
    for (const std::string& line : playing) {
        ASSERT_TRUE(program.waitForLine(line)) << joinLines(program.lines());
    }
    // The welcome peal ends by itself while the others go on.
    ASSERT_TRUE(program.waitForLine("welcome done")) << joinLines(program.lines());
    program.write("q\n");

    EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
    const std::vector<std::string> lines = program.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), startLines());
    // Nothing but the players' lines and the shutdown: no sound failed to load or to start.
    for (size_t i = 3; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const bool known = line.rfind("playing ", 0) == 0 ||
                           (line.size() > 5 && line.compare(line.size() - 5, 5, " done") == 0) ||
                           line.rfind("halting ", 0) == 0 || lineIndex(shutdownLines(), line) >= 0;
        EXPECT_TRUE(known) << "unexpected line: " << line;
    }
    EXPECT_EQ(lines.back(), "quellvar is terminated");
}

}  // namespace
