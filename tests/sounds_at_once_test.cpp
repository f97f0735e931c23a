// Sixteen sounds at once, through the real program: a note is refused only when sixteen others
// still ring on its first frame, however many notes share a mixer buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/audio_analysis.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

bool isRefusal(const std::string& line) {
    return line.find(" : Unable to play channel : ") != std::string::npos;
}

TEST(SoundsAtOnceTest, FortyTicksOneMillisecondApartAllPlayInARender) {
    // A tick of 20 frames ends before the next begins, 1 ms (22 frames) later: some twenty of them
    // start in every 512-frame buffer, never more than one ringing.
    TempDir dir;
    WavData tick;
    tick.samples.assign(20, 12000);
    ASSERT_TRUE(writeWav(dir.file("tick.wav"), tick));
    std::string rhythm;
    for (int i = 0; i < 40; ++i) rhythm += "tick, 1, ";
    dir.write("playlist.txt", "ticks = (_main = (" + rhythm +
                                  "1000); _param = (1, 0, 0); tick = \"tick.wav\";);\n");
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start({"--render", "out.wav"}));
    program.closeInput();
    ASSERT_EQ(program.waitForExit(), 0) << program.errorOutput();

    const std::vector<std::string> lines = program.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), isRefusal), 0) << joinLines(lines);
    StereoRecording rendered;
    ASSERT_TRUE(readStereoFile(dir.file("out.wav"), &rendered));
    EXPECT_EQ(onsetFrames(rendered, 2).size(), 40u);
}

}  // namespace
