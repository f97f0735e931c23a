// The song players of the real program: their lines, loop counts, stopping, and where their
// sounds are heard.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "mixer/mixer_settings.h"
#include "tests/audio_analysis.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

// The range is half open and, unlike sortedRange, not clamped to the size of lines, so callers
// assert the number of lines before they cut.
std::vector<std::string> slice(const std::vector<std::string>& lines, std::size_t begin,
                               std::size_t end) {
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(begin),
                                    lines.begin() + static_cast<std::ptrdiff_t>(end));
}

// Expects 14 lines: three at start-up, five from the players (three "playing" lines and the ends
// of the two finite songs) and six at shutdown. The endless song ends only because of q, so its
// "done" line belongs to the shutdown part.
TEST(PlayersTest, LoopCountsZeroThreeAndInfinite) {
    TempDir dir;
    dir.write("playlist.txt",
              "zero = (_main = w; _param = (0, 0, 100); w = 100;);\n"
              "three = (_main = (w, w); _param = (3, 0, 100); w = 100;);\n"
              "forever = (_main = w; _param = (_infinite, 0, 100); w = 200;);\n");
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("zero done")) << joinLines(program.lines());
    ASSERT_TRUE(program.waitForLine("three done")) << joinLines(program.lines());
    program.write("q\n");

    EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
    const std::vector<std::string> lines = program.lines();
    ASSERT_EQ(lines.size(), 14u) << joinLines(lines);
    EXPECT_EQ(slice(lines, 0, 3), startLines());
    // The players run side by side, so their lines come in no fixed order. Only the program's
    // lines are sorted here, which means the expected list has to be written in sorted order.
    EXPECT_EQ(sortedRange(lines, 3, 8),
              (std::vector<std::string>{
                  "playing 0 time(s) of \"zero\"", "playing 3 time(s) of \"three\"",
                  "playing infinite time(s) of \"forever\"", "three done", "zero done"}));
    std::vector<std::string> tail = shutdownLines(0);
    // A player that is stopped reports its end after the first shutdown line and before the
    // channels are halted, hence position 1.
    tail.insert(tail.begin() + 1, "forever done");
    EXPECT_EQ(slice(lines, 8, lines.size()), tail);
}

// Whole lines are compared, so two lines mixed into one, or one cut in two, would match none of
// the expected ones or change the count.
TEST(PlayersTest, PlayerLinesNeverInterleave) {
    // Many players that print both their lines at once, all started together.
    TempDir dir;
    std::string playlist;
    std::vector<std::string> playerLines;
    for (int i = 0; i < 16; ++i) {
        const std::string name = "a_rather_long_song_name_number_" + std::to_string(i);
        // No passes and no rest leave nothing between a player's two lines, which makes the
        // sixteen players print as close together as possible.
        playlist += name + " = (_main = w; _param = (0, 0, 100); w = 0;);\n";
        playerLines.push_back("playing 0 time(s) of \"" + name + "\"");
        playerLines.push_back(name + " done");
    }
    dir.write("playlist.txt", playlist);
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start());
    // No q is sent: with its input at an end the program is expected to let the players finish, so
    // every "done" line comes before the shutdown lines.
    program.closeInput();

    EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
    const std::vector<std::string> lines = program.lines();
    // Three start lines, 2 * 16 player lines and five shutdown lines make 40.
    ASSERT_EQ(lines.size(), 3 + playerLines.size() + 5) << joinLines(lines);
    EXPECT_EQ(slice(lines, 0, 3), startLines());
    // Both sides are sorted, because the order among the players is left to the scheduler.
    EXPECT_EQ(sortedRange(lines, 3, 3 + playerLines.size()),
              sortedRange(playerLines, 0, playerLines.size()));
    EXPECT_EQ(slice(lines, 3 + playerLines.size(), lines.size()), shutdownLines(0));
}

TEST(PlayersTest, StopDuringALongRestEndsWellBeforeTheRest) {
    TempDir dir;
    dir.write("playlist.txt", "long = (_main = w; _param = (1, 0, 100); w = 600000;);\n");
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start());
    // Waiting for the "playing" line makes sure that q reaches a player that has started, not a
    // program still starting up.
    ASSERT_TRUE(program.waitForLine("playing 1 time(s) of \"long\"")) << joinLines(program.lines());
    program.write("q\n");

    // The rest lasts ten minutes; a stop ends it within a slice of half a second. The bound only
    // has to tell those apart, whatever the load on the machine.
    const auto start = std::chrono::steady_clock::now();
    // If the minute passes, waitForExit kills the program and returns kNoExit, so a stop that
    // waits for the rest fails here instead of holding up the test for ten minutes.
    EXPECT_EQ(program.waitForExit(std::chrono::seconds(60)), 0) << program.errorOutput();
    const auto took = std::chrono::steady_clock::now() - start;
    std::cout << "stopped after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms"
              << std::endl;
    // lineIndex gives -1 for a line that is absent, so if both lines were missing this would
    // compare -1 with 0 and still fail.
    EXPECT_EQ(lineIndex(program.lines(), "long done"),
              lineIndex(program.lines(), "terminating all threads...") + 1);
}

// Each song plays one 400 ms tone, the left one at 0 ms and the right one at 1000 ms, so the left
// tone is over before the right one begins and each side can be measured alone.
TEST(PlayersTest, SongsAtNinetyAndTwoSeventyAreHeardEachOnItsSide) {
    // left sounds at once, right a second later, so each onset belongs to one song.
    TempDir dir;
    dir.write("wav/low.wav", wavBytes(sineWave(440, 400, 12000)));
    dir.write("wav/high.wav", wavBytes(sineWave(660, 400, 12000)));
    dir.write("playlist.txt",
              "left = (_main = (x, 1500); _param = (1, 270, 0); x = \"wav/low.wav\";);\n"
              "right = (_main = (1000, x, 500); _param = (1, 90, 0); x = \"wav/high.wav\";);\n");
    // The mix as the program records it, after mixing, the same on either SDL 1.2.
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start({"--record", "take.wav"}));
    // Closing the input instead of sending q lets both songs play to their end, so the recording
    // holds both tones.
    program.closeInput();
    ASSERT_EQ(program.waitForExit(), 0) << program.errorOutput();

    StereoRecording recording;
    ASSERT_TRUE(readStereoFile(dir.file("take.wav"), &recording));
    // Well under the 12000 the tones are written with, so an onset is found although mixing and
    // panning change the level, while faint sound on the other side is passed over.
    const int loud = 2000;
    const std::size_t leftOnset = firstNonSilentSample(recording.left, loud);
    const std::size_t rightOnset = firstNonSilentSample(recording.right, loud);
    ASSERT_LT(leftOnset, recording.frames()) << "left song not heard on the left";
    ASSERT_LT(rightOnset, recording.frames()) << "right song not heard on the right";
    // The right song starts a second after the left one; the scheduling of the two players may
    // shift that a little, not by half.
    EXPECT_GT(rightOnset, leftOnset + framesIn(500));

    // Shorter than the 400 ms tone, so the measured window stays inside it even when the onset is
    // found slightly late.
    const std::size_t tone = framesIn(300);
    // The far side may carry some of the sound; it only has to stay below a quarter of the near
    // side's level.
    EXPECT_GT(rms(recording.left, leftOnset, leftOnset + tone),
              4 * rms(recording.right, leftOnset, leftOnset + tone));
    EXPECT_GT(rms(recording.right, rightOnset, rightOnset + tone),
              4 * rms(recording.left, rightOnset, rightOnset + tone));
}

}  // namespace

// With room for two, a and b start and c is turned away. The reload then has to count a as playing
// on, b as stopped, c as started, and d and e as turned away.
TEST(PlayersTest, SongsPastTheBoundDoNotStartAtStartUpNorAtAReload) {
    // Songs that never end by themselves keep their places taken, so a place becomes free only
    // when the reload drops a song.
    auto endless = [](const std::string& name) {
        return name + " = (_main = w; _param = (_infinite, 0, 100); w = 200;);\n";
    };
    TempDir dir;
    dir.write("playlist.txt", endless("a") + endless("b") + endless("c"));
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start({"--max-players", "2", "playlist.txt"}));
    ASSERT_TRUE(
        program.waitForErrorText("quellvar: 1 song did not start: a scene plays at most 2 "
                                 "songs at once (--max-players raises it)\n"))
        << program.errorOutput();
    // b has to be playing before the reload removes it; its line is also what the order check at
    // the end measures c against.
    ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"b\""))
        << joinLines(program.lines());

    // b goes, and c, which found the scene full at the start, takes its place; d and e find the
    // scene full.
    dir.write("playlist.txt", endless("a") + endless("c") + endless("d") + endless("e"));
    // The new playlist is already written at this point, since the signal makes the program read
    // it again.
    program.sendSignal(SIGUSR1);
    ASSERT_TRUE(
        program.waitForErrorText("quellvar: 2 songs did not start: a scene plays at most 2 "
                                 "songs at once (--max-players raises it)\n"))
        << program.errorOutput();
    EXPECT_NE(program.errorOutput().find("0 songs change at their next pass, 1 starts, 1 stops, 1 "
                                         "plays on"),
              std::string::npos)
        << program.errorOutput();
    // Waiting here, before q, shows that the reload ended b and not the shutdown.
    ASSERT_TRUE(program.waitForLine("b done")) << joinLines(program.lines());
    program.write("q\n");
    ASSERT_EQ(program.waitForExit(), 0) << program.errorOutput();

    const std::vector<std::string> lines = program.lines();
    // This also fails when c never started: its index would then be -1, below that of b.
    EXPECT_GT(lineIndex(lines, "playing infinite time(s) of \"c\""),
              lineIndex(lines, "playing infinite time(s) of \"b\""))
        << joinLines(lines);
    // The program has ended and its output is complete, so a line missing now cannot still arrive.
    EXPECT_EQ(lineIndex(lines, "playing infinite time(s) of \"d\""), -1) << joinLines(lines);
    EXPECT_EQ(lineIndex(lines, "playing infinite time(s) of \"e\""), -1) << joinLines(lines);
}
