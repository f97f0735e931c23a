// --rate heard in the mix: the program records its mix with --record, taken after mixing, so the
// take is at the mixer's rate whichever SDL 1.2 runs it. A tone measured at the rate asked for
// keeps its pitch only when the mixer really ran at that rate and converted the sound to it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/audio_analysis.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

// Rising zero crossings per second over the frames [begin, end) of channel at rate.
double crossingsPerSecond(const std::vector<std::int16_t>& channel, std::size_t begin,
                          std::size_t end, int rate) {
    int rising = 0;
    std::size_t first = 0, last = 0;
    for (std::size_t i = begin + 1; i < end; ++i) {
        if (channel[i - 1] < 0 && channel[i] >= 0) {
            if (rising == 0) first = i;
            last = i;
            ++rising;
        }
    }
    if (rising < 2) return 0;
    return (rising - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
}

TEST(MixerRateTest, AToneKeepsItsPitchAtTheRateAsked) {
    // The default, a doubling, and two rates no doubling reaches (SDL's own converter played
    // the tone at 718 Hz at 48000).
    const int rates[] = {22050, 44100, 48000, 8000};
    for (int rate : rates) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        TempDir dir;
        // A 660 Hz tone of 400 ms, recorded at 22050 Hz, played once up close.
        dir.write("tone.wav", wavBytes(sineWave(660, 400)));
        dir.write("playlist.txt",
                  "t = (_main = (a, 600); _param = (1, 0, 0); a = \"tone.wav\");\n");
        ProgramRunner program(dir.path());
        ASSERT_TRUE(program.start({"--rate", std::to_string(rate), "--record", "take.wav"}));
        program.closeInput();  // the song plays once, then the program ends
        ASSERT_EQ(program.waitForExit(), 0) << program.errorOutput();

        StereoRecording recording;
        int taken = 0;
        ASSERT_TRUE(readStereoFile(dir.file("take.wav"), &recording, &taken));
        EXPECT_EQ(taken, rate);
        const std::size_t onset = firstNonSilentFrame(recording, 1000);
        const std::size_t tone = static_cast<std::size_t>(rate) * 400 / 1000;
        ASSERT_LT(onset + tone, recording.frames()) << "the tone was not recorded whole";
        // The middle of the tone, clear of its edges.
        const std::size_t begin = onset + tone / 8;
        const std::size_t end = onset + tone * 7 / 8;
        EXPECT_NEAR(crossingsPerSecond(recording.left, begin, end, rate), 660, 6.6);
        EXPECT_NEAR(crossingsPerSecond(recording.right, begin, end, rate), 660, 6.6);
    }
}

}  // namespace
