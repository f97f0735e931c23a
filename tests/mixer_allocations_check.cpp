// The mixer's thread never allocates (mixer/mixer_engine.h): the program is run with a library
// preloaded that counts every allocation and free on that thread (tests/mixer_allocations.cpp),
// over a minute of a dense scene: more notes at once than may ring, so that some are refused and
// their lines said, a reload every ten seconds with a sound file saved anew, a fade in and a fade
// out, songs steered (levels ramped, muted, soloed) by a score, a recording of the mix and the
// events file. A render runs the same starts, capture and
// events through the mixed clock: a minute of rendered time of the same scene is checked too.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

constexpr int kSongs = 24;  // each rings two notes at once: more than the sixteen that may

std::string densePlaylist(int rest) {
    std::string playlist;
    for (int song = 0; song < kSongs; ++song) {
        playlist += "s" + std::to_string(song) + " = (_main = (t, " + std::to_string(rest) +
                    ", u, " + std::to_string(rest) + "); _param = (_infinite, " +
                    std::to_string(song * 15) + ", 40); t = \"wav/tone.wav\"; u = \"wav/" +
                    (song % 2 == 0 ? "low" : "high") + ".wav\";);\n";
    }
    return playlist;
}

void writeSounds(const TempDir& dir, int take) {
    dir.write("wav/tone.wav", wavBytes(sineWave(440, 100)));
    dir.write("wav/low.wav", wavBytes(sineWave(220 + take, 80)));
    dir.write("wav/high.wav", wavBytes(sineWave(880, 60)));
}

// Changes through the minute, on songs that every take of the playlist keeps.
const char* const kScore =
    "5s /quellvar/song/s1/gain -6 1\n"
    "12s /quellvar/song/s{2,3}/mute\n"
    "17s /quellvar/song/s{2,3}/unmute\n"
    "24s /quellvar/song/s4/solo\n"
    "29s /quellvar/song/s4/unsolo\n"
    "33s /quellvar/gain -3 2\n"
    "41s /quellvar/song/s*/gain 2 0.5\n";

std::string report(const TempDir& dir) { return fileBytes(dir.file("allocations.txt")); }

// The count after "name " in the report; -1 when missing.
long counted(const std::string& text, const std::string& name) {
    const std::size_t at = text.find(name + " ");
    if (at == std::string::npos) return -1;
    return std::stol(text.substr(at + name.size() + 1));
}

TEST(MixerAllocationTest, NoneOverAMinuteOfADenseSceneWithRefusalsReloadsFadesAndCaptures) {
    TempDir dir;
    writeSounds(dir, 0);
    dir.write("playlist.txt", densePlaylist(50));
    dir.write("score.txt", kScore);
    ProgramRunner program(dir.path());
    program.setEnv("LD_PRELOAD", QUELLVAR_MIXER_ALLOCATIONS);
    program.setEnv("QUELLVAR_TEST_ALLOCATIONS", dir.file("allocations.txt"));
    ASSERT_TRUE(
        program.start({"--fade-in", "2s", "--fade-out", "2s", "--record", "take.wav", "--events",
                       "events.jsonl", "--replay", "score.txt", "playlist.txt"}));
    ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"s0\"")) << program.errorOutput();
    for (int reload = 1; reload <= 6; ++reload) {
        std::this_thread::sleep_for(std::chrono::seconds(10));  // the minute the scene plays
        writeSounds(dir, reload);
        dir.write("playlist.txt", densePlaylist(50 + reload));
        program.sendSignal(SIGUSR1);
        ASSERT_TRUE(program.waitForErrorText("quellvar: reloaded", reload))
            << program.errorOutput();
    }
    program.write("q\n");
    ASSERT_EQ(program.waitForExit(), 0) << program.errorOutput();
    EXPECT_NE(joinLines(program.lines()).find("Unable to play channel"), std::string::npos);

    const std::string text = report(dir);
    EXPECT_GT(counted(text, "buffers"), 60 * 22050 / 512 - 100) << text;
    EXPECT_EQ(counted(text, "allocations"), 0) << text;
}

TEST(MixerAllocationTest, NoneOverAMinuteOfRenderedTime) {
    TempDir dir;
    writeSounds(dir, 0);
    dir.write("playlist.txt", densePlaylist(50));
    ProgramRunner program(dir.path());
    program.setEnv("LD_PRELOAD", QUELLVAR_MIXER_ALLOCATIONS);
    program.setEnv("QUELLVAR_TEST_ALLOCATIONS", dir.file("allocations.txt"));
    dir.write("score.txt", kScore);
    EXPECT_EQ(program.runToEnd({"--render", "take.wav", "--length", "60s", "--seed", "1",
                                "--fade-in", "2s", "--fade-out", "2s", "--events", "events.jsonl",
                                "--replay", "score.txt", "playlist.txt"}),
              0)
        << program.errorOutput();
    EXPECT_NE(joinLines(program.lines()).find("Unable to play channel"), std::string::npos);

    const std::string text = report(dir);
    EXPECT_GT(counted(text, "buffers"), 60 * 22050 / 512) << text;
    EXPECT_EQ(counted(text, "allocations"), 0) << text;
}

}  // namespace
