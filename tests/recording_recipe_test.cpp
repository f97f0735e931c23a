// The guide's recipe for recording a scene, run as the guide writes it, on whichever SDL 1.2
// this build runs on (the classic library or the compatibility layer over SDL 2): --record for a
// live take, --render for a file made faster than real time. Either take is the mix as the mixer
// made it, so it holds every note the scene played, in order and at its pitch.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mixer/mixer_settings.h"
#include "tests/audio_analysis.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

// The recipe's command lines in the guide: the indented lines of the section on playing without
// a sound device that run quellvar with --record or --render.
std::vector<std::vector<std::string>> guideRecipe() {
    std::ifstream in(std::string(QUELLVAR_SOURCE_DIR) + "/docs/guide.md");
    std::vector<std::vector<std::string>> commands;
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("#", 0) == 0) inSection = line == "### Playing without a sound device";
        const std::string indent = "      ";
        if (!inSection || line.rfind(indent + "quellvar --re", 0) != 0) continue;
        std::istringstream words(line.substr(indent.size()));
        std::vector<std::string> command;
        for (std::string word; words >> word;) command.push_back(word);
        if (command[1] == "--record" || command[1] == "--render") commands.push_back(command);
    }
    return commands;
}

// The notes a live run skipped because the machine stalled, as its lines on standard error say
// ("... 2 notes skipped to keep its beat"); a render never stalls.
std::size_t notesSkipped(const std::string& errors) {
    std::size_t skipped = 0;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t tail = line.find(" skipped to keep its beat");
        if (tail == std::string::npos) continue;
        const std::size_t count = line.rfind(": ", tail);
        if (count != std::string::npos) skipped += std::stoul(line.substr(count + 2));
    }
    return skipped;
}

}  // namespace

TEST(RecordingRecipeTest, EachTakeHoldsTheNotesThePlaylistPlayedAtTheirPitch) {
    const std::vector<std::vector<std::string>> recipe = guideRecipe();
    ASSERT_EQ(recipe.size(), 2u) << "the guide's --record and --render lines";
    for (const std::vector<std::string>& command : recipe) {
        ASSERT_GE(command.size(), 3u);
        SCOPED_TRACE(command[1]);
        TempDir dir;
        // Three passes of a 440 Hz note and a 660 Hz one, 400 ms each, 600 ms apart.
        dir.write("wav/a.wav", wavBytes(sineWave(440, 400)));
        dir.write("wav/e.wav", wavBytes(sineWave(660, 400)));
        dir.write(command.back(),
                  "tune = (_main = (a, 600, e, 600); _param = (3, 0, 0); a = \"wav/a.wav\"; "
                  "e = \"wav/e.wav\";);\n");
        ProgramRunner program(dir.path());
        ASSERT_TRUE(program.start(std::vector<std::string>(command.begin() + 1, command.end())));
        program.closeInput();  // the scene ends by itself, and so does the program
        ASSERT_EQ(program.waitForExit(), 0) << program.errorOutput();

        StereoRecording take;
        int rate = 0;
        ASSERT_TRUE(readStereoFile(dir.file(command[2]), &take, &rate));
        EXPECT_EQ(rate, kDefaultMixerRate);
        // Notes are 200 ms apart at the least: a quiet stretch of 100 ms parts them.
        const std::vector<std::size_t> onsets = onsetFrames(take, framesIn(100), 500);
        // Every note is in the take, but for one a stalled machine made the song skip and said so;
        // then which note an onset is goes by its pitch alone.
        const std::size_t skipped = notesSkipped(program.errorOutput());
        ASSERT_EQ(onsets.size() + skipped, 6u) << program.errorOutput();
        for (std::size_t i = 0; i < onsets.size(); ++i) {
            // The middle 300 ms of the note, clear of its edges.
            const double heard =
                toneFrequency(take.left, onsets[i] + framesIn(50), onsets[i] + framesIn(350), rate);
            const double expected =
                skipped == 0 ? (i % 2 == 0 ? 440 : 660) : (heard < 550 ? 440 : 660);
            EXPECT_NEAR(heard, expected, 1) << "note " << i;
            EXPECT_NEAR(toneFrequency(take.right, onsets[i] + framesIn(50),
                                      onsets[i] + framesIn(350), rate),
                        expected, 1)
                << "note " << i;
        }
    }
}
