// Start-up and shutdown of the real program: the fixed lines, the exit status, which playlist is
// read, and a stop that comes before the players start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "mixer/mixer_settings.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(StartupTest, MissingDefaultPlaylistFailsAndStillShutsDownInOrder) {
    TempDir dir;
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start());
    program.closeInput();

    EXPECT_EQ(program.waitForExit(), 255) << program.errorOutput();
    EXPECT_EQ(program.lines(),
              concat({"Quellvar ver 1.0.1", "initializing...Unable to Open file \"playlist.txt\"",
                      "Unable to load file playlist.txt", "Quellvar Initialization Failed"},
                     shutdownLines(0)));
}

TEST(StartupTest, PlaylistWithoutSongsPlaysNothingAndEndsOnTheWord) {
    struct Case {
        std::string playlist;
        std::string word;
    };
    const Case cases[] = {{"", "q"}, {"// only a comment\n// and one more\n", "exit"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("word " + c.word);
        TempDir dir;
        dir.write("playlist.txt", c.playlist);
        ProgramRunner program(dir.path());
        ASSERT_TRUE(program.start());
        // Input stays open: the word alone must end the program.
        program.write(c.word + "\n");

        EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
        EXPECT_EQ(program.lines(), concat(startLines(), shutdownLines(0)));
    }
}

TEST(StartupTest, OnlyTheFirstArgumentNamesThePlaylist) {
    TempDir dir;
    dir.write("mine.txt", "// no songs\n");
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start({"mine.txt", "missing.txt"}));
    program.write("q\n");

    EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
    EXPECT_EQ(program.lines(), concat(startLines(), shutdownLines(0)));
}

TEST(StartupTest, FailingThirdSongEndsStartUpAndNothingPlays) {
    TempDir dir;
    dir.write("wav/tone.wav", wavBytes(sineWave(440, 100)));
    dir.write("playlist.txt",
              "a = (_main = (x, 100); x = \"wav/tone.wav\";);\n"
              "b = (_main = (x, 100); x = \"wav/tone.wav\";);\n"
              "c = (_main = nowhere; x = 1;);\n");
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start());
    program.closeInput();

    // In a sanitizer build a song left undeleted fails the exit status through the leak check.
    EXPECT_EQ(program.waitForExit(), 255) << program.errorOutput();
    EXPECT_EQ(program.lines(),
              concat({"Quellvar ver 1.0.1",
                      "initializing...can't understand as Pattern Object \"nowhere\"",
                      "c : growTree error", "Analyzing File String Failed",
                      "Quellvar Initialization Failed"},
                     shutdownLines(0)));
}

TEST(StartupTest, StopSignalWhileTheSoundsLoadStartsNoPlayer) {
    // Loading takes a while for honest reasons: 80,000 sound files, each decoded on its own
    // (links to one short tone, under names of their own).
    const int files = 80000;
    TempDir dir;
    dir.write("wav/tone.wav", wavBytes(sineWave(440, 3)));
    std::string notes;
    for (int i = 0; i < files; ++i) {
        const std::string name = "wav/" + std::to_string(i) + ".wav";
        ASSERT_EQ(symlink("tone.wav", dir.file(name).c_str()), 0) << name;
        notes += (i == 0 ? "\"" : ", \"") + name + "\"";
    }
    dir.write("playlist.txt", "many = (_main = (" + notes + "); _param = (0, 0, 100); x = 1;);\n");
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForUnfinishedLine("initializing...")) << joinLines(program.lines());
    program.sendSignal(SIGTERM);

    // Start-up ends as usual, and shutdown follows at once: "many" is never announced.
    EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
    EXPECT_EQ(program.lines(), concat(startLines(), shutdownLines(0)));
}

TEST(ShutdownTest, HaltingCountsOnlyTheSamplesStillSounding) {
    struct Case {
        int toneMs;
        int halted;
    };
    // The marker song ends a second after start; by then the short tone is over and the long
    // one still sounds.
    const Case cases[] = {{50, 0}, {60000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("tone of " + std::to_string(c.toneMs) + " ms");
        TempDir dir;
        dir.write("wav/tone.wav", wavBytes(sineWave(440, c.toneMs, 4000)));
        dir.write("playlist.txt",
                  "tone = (_main = (x, 600000); _param = (1, 0, 0); x = \"wav/tone.wav\";);\n"
                  "marker = (_main = wait; wait = 1000;);\n");
        ProgramRunner program(dir.path());
        ASSERT_TRUE(program.start());
        ASSERT_TRUE(program.waitForLine("marker done")) << joinLines(program.lines());
        program.write("q\n");

        EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
        const std::vector<std::string> lines = program.lines();
        const std::string halting = shutdownLines(c.halted)[1];
        EXPECT_NE(std::find(lines.begin(), lines.end(), halting), lines.end()) << joinLines(lines);
    }
}

}  // namespace

TEST(ShutdownTest, ANoteRefusedAtTheEndOfItsSongIsSaidBeforeTheSongIsDone) {
    // One more song than sounds ring at once, each ending on one long tone of its own: all start
    // on the scene's first frame, which goes in song order, so the last song's note is refused.
    // The scene ends by itself once every song is done, with every tone that started still
    // sounding.
    const int songs = kSoundsAtOnce + 1;
    TempDir dir;
    std::string playlist;
    for (int i = 0; i < songs; ++i) {
        const std::string n = std::to_string(i);
        dir.write("wav/tone" + n + ".wav", wavBytes(sineWave(220 + 20 * i, 60000, 2000)));
        playlist +=
            "s" + n + " = (_main = x; _param = (1, 0, 100); x = \"wav/tone" + n + ".wav\";);\n";
    }
    dir.write("playlist.txt", playlist);
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start());
    program.closeInput();
    ASSERT_EQ(program.waitForExit(), 0) << program.errorOutput();

    const std::vector<std::string> lines = program.lines();
    const std::string last = std::to_string(songs - 1);
    const auto refused = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find(" : Unable to play channel : ") != std::string::npos;
    });
    ASSERT_NE(refused, lines.end()) << joinLines(lines);
    EXPECT_EQ(refused->rfind("wav/tone" + last + ".wav : Unable to play channel : ", 0), 0u)
        << *refused;
    EXPECT_EQ(std::count_if(refused + 1, lines.end(),
                            [](const std::string& line) {
                                return line.find(" : Unable to play channel : ") !=
                                       std::string::npos;
                            }),
              0)
        << joinLines(lines);
    EXPECT_NE(std::find(refused, lines.end(), "s" + last + " done"), lines.end())
        << joinLines(lines);
    const std::vector<std::string> shutdown = shutdownLines(kSoundsAtOnce);
    ASSERT_GT(lines.size(), shutdown.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - std::ptrdiff_t(shutdown.size()), lines.end()),
              shutdown);
}
