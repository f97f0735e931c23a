// Reloading the playlist while the scene plays, in the real program: what each song does, heard
// in the mix as the program records it after mixing, and what the program says.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/audio_analysis.h"
#include "tests/broken_sounds.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

constexpr int kClickFrames = 40;
constexpr std::size_t kQuietFrames = 500;  // well under the shortest pass of these songs
constexpr int kThreshold = 500;

// A click of level: sharp onsets, so each note is found on its very frame.
std::string clickBytes(std::int16_t level) {
    WavData data;
    data.samples.assign(kClickFrames, level);
    return wavBytes(data);
}

// A playlist text with its songs; each song heard on one side only: 270 the left, 90 the right.
std::string song(const std::string& name, const std::string& main, const std::string& loops,
                 int angle, const std::string& subs) {
    return name + " = (_main = " + main + "; _param = (" + loops + ", " + std::to_string(angle) +
           ", 0); " + subs + ");\n";
}

const std::string kClick = "c = \"wav/click.wav\";";

// Writes the playlist, asks for a reload and waits until it has been said, as the reloads-th.
bool reloadWith(ProgramRunner* program, const TempDir& dir, const std::string& playlist,
                int reloads, const std::string& said = "quellvar: reloaded") {
    dir.write("playlist.txt", playlist);
    program->sendSignal(SIGUSR1);
    return program->waitForErrorText(said, reloads);
}

// The onsets of one side (0 left, 1 right) of a take.
std::vector<std::size_t> sideOnsets(const StereoRecording& take, int side) {
    StereoRecording one;
    one.left = side == 0 ? take.left : take.right;
    one.right.assign(one.left.size(), 0);
    return onsetFrames(one, kQuietFrames, kThreshold);
}

// The notes the stalled songs of a run skipped, as their lines on standard error say.
std::size_t skippedNotes(const std::string& errors) {
    std::size_t skipped = 0;
    for (std::size_t at = errors.find(" skipped to keep its beat"); at != std::string::npos;
         at = errors.find(" skipped to keep its beat", at + 1)) {
        const std::size_t count = errors.rfind(": ", at);
        skipped += std::stoul(errors.substr(count + 2));
    }
    return skipped;
}

int count(const std::string& text, const std::string& part) {
    int seen = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++seen;
    return seen;
}

TEST(ReloadTest, AnUnchangedSongKeepsEveryOnsetOnItsFrameThroughTwentyReloads) {
    TempDir dir;
    dir.write("wav/click.wav", clickBytes(12000));
    const std::string steady = song("steady", "(c, 100)", "_infinite", 270, kClick);
    // Each reload changes the other song and adds a song of one silent pass, whose end the test
    // waits for, so that the scene plays on between reloads; the song of the reload before goes.
    const auto playlist = [&](int reload) {
        return steady +
               song("other", "(c, " + std::to_string(150 + 10 * reload) + ")", "_infinite", 90,
                    kClick) +
               song("beat" + std::to_string(reload), "w", "1", 0, "w = 100;");
    };
    dir.write("playlist.txt", playlist(0));
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start({"--record", "take.wav"}));
    ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"steady\""));
    int beats = 1;
    for (int reload = 1; reload <= 20; ++reload) {
        // Every fifth reload changes nothing at all: it loads the playlist of the one before.
        const bool same = reload % 5 == 0;
        ASSERT_TRUE(reloadWith(&program, dir, playlist(same ? reload - 1 : reload), reload))
            << program.errorOutput();
        if (same) continue;
        ++beats;
        ASSERT_TRUE(program.waitForLine("beat" + std::to_string(reload) + " done"))
            << program.errorOutput();
    }
    const std::string errors = program.errorOutput();
    EXPECT_EQ(count(errors, "0 songs change at their next pass, 0 start, 0 stop, 3 play on"), 4)
        << errors;
    EXPECT_EQ(count(errors, "1 song changes at its next pass, 1 starts, 1 stops, 1 plays on"), 16)
        << errors;
    program.write("q\n");
    ASSERT_EQ(program.waitForExit(), 0) << program.errorOutput();

    StereoRecording take;
    ASSERT_TRUE(readStereoFile(dir.file("take.wav"), &take));
    const std::vector<std::size_t> onsets = sideOnsets(take, 0);
    ASSERT_GT(onsets.size(), 10u);
    const std::size_t beat = framesIn(100);
    std::size_t missing = 0;
    for (std::size_t i = 1; i < onsets.size(); ++i) {
        const std::size_t apart = onsets[i] - onsets[i - 1];
        ASSERT_EQ(apart % beat, 0u) << "onset " << i << " is " << apart << " frames after the last";
        missing += apart / beat - 1;
    }
    // A beat is missing only where a stalled machine made the song skip it, and said so.
    EXPECT_LE(missing, skippedNotes(program.errorOutput())) << program.errorOutput();
    // Of the reloads, standard output holds only the lines of the songs they started.
    const std::vector<std::string> lines = program.lines();
    EXPECT_EQ(lines.size(), startLines().size() + 4 + 2 * beats + shutdownLines().size())
        << joinLines(lines);
}

struct PassEnd {
    const char* what;
    std::string oldMain;  // the loud click l at offset oldNoteMs within a pass of passMs
    std::string subs;
    int oldNoteMs;
    int passMs;
};

class ChangedSongTest : public ::testing::TestWithParam<PassEnd> {};

TEST_P(ChangedSongTest, TheFirstNoteOfTheNewVersionLandsWhereTheOldPassEnded) {
    const PassEnd& end = GetParam();
    TempDir dir;
    dir.write("wav/loud.wav", clickBytes(12000));
    dir.write("wav/soft.wav", clickBytes(3000));
    const std::string sounds = "l = \"wav/loud.wav\"; s = \"wav/soft.wav\"; " + end.subs;
    // Thirty passes in all: a reload taken within the first few leaves many of the new version.
    dir.write("playlist.txt", song("tune", end.oldMain, "30", 270, sounds));
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start({"--record", "take.wav"}));
    ASSERT_TRUE(program.waitForLine("playing 30 time(s) of \"tune\""));
    // The new version: a soft click 80 ms into each pass of 120 ms. Every length here is a whole
    // number of frames, so that no rounding stands between the frames the test expects.
    ASSERT_TRUE(reloadWith(&program, dir, song("tune", "(80, s, 40)", "30", 270, sounds), 1))
        << program.errorOutput();
    program.closeInput();
    ASSERT_TRUE(program.waitForLine("tune done"));
    ASSERT_EQ(program.waitForExit(), 0) << program.errorOutput();
    ASSERT_EQ(skippedNotes(program.errorOutput()), 0u) << "the machine stalled";

    StereoRecording take;
    ASSERT_TRUE(readStereoFile(dir.file("take.wav"), &take));
    const std::vector<std::size_t> onsets = sideOnsets(take, 0);
    const auto loud = [&](std::size_t frame) { return take.left[frame] > 6000; };
    std::size_t lastOld = 0;
    std::size_t firstNew = 0;
    for (std::size_t onset : onsets) {
        if (loud(onset) && firstNew == 0) lastOld = onset;
        if (!loud(onset) && firstNew == 0) firstNew = onset;
        if (firstNew != 0) {
            EXPECT_FALSE(loud(onset)) << "an old note after the new version";
        }
    }
    ASSERT_NE(lastOld, 0u) << "the old version was never heard";
    ASSERT_NE(firstNew, 0u) << "the new version was never heard";
    EXPECT_EQ(firstNew - lastOld, framesIn(end.passMs - end.oldNoteMs + 80)) << end.what;
}

INSTANTIATE_TEST_SUITE_P(PassEnds, ChangedSongTest,
                         ::testing::Values(PassEnd{"a rest", "(l, 180)", "", 0, 180},
                                           PassEnd{"a note", "(140, l)", "", 140, 140},
                                           PassEnd{"a random rest", "(l, 160to160)", "", 0, 160},
                                           PassEnd{"a choice", "(l, 60, w)",
                                                   "w = (100 : 100 = 1 : 2);", 0, 160}),
                         [](const ::testing::TestParamInfo<PassEnd>& info) {
                             std::string name = info.param.what;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

struct BrokenEdit {
    const char* what;
    std::string playlist;  // the edit, where STEADY stands for the playing song's statement
    std::string said;      // what follows the playlist's name in the diagnostic
    bool pipe = false;     // the playlist replaced by a named pipe instead
};

class BrokenEditTest : public ::testing::TestWithParam<BrokenEdit> {};

TEST_P(BrokenEditTest, KeepsTheScenePlayingAsItWasAndSaysWhy) {
    const BrokenEdit& edit = GetParam();
    TempDir dir;
    dir.write("wav/click.wav", clickBytes(12000));
    dir.write("wav/broken.wav", "RIFF, but no sound at all");
    // The steady song, and one of five silent passes whose end tells the scene has played a while.
    const std::string steady = song("steady", "(c, 100)", "_infinite", 270, kClick) +
                               song("pace", "w", "5", 0, "w = 100;");
    dir.write("playlist.txt", steady);
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start({"--record", "take.wav"}));
    ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"steady\""));
    std::string broken = edit.playlist;
    if (broken.find("STEADY") != std::string::npos)
        broken.replace(broken.find("STEADY"), 6, steady);
    if (edit.pipe) {
        ASSERT_EQ(std::remove(dir.file("playlist.txt").c_str()), 0);
        ASSERT_EQ(mkfifo(dir.file("playlist.txt").c_str(), 0600), 0);
        program.sendSignal(SIGUSR1);
        ASSERT_TRUE(program.waitForErrorText("was not reloaded")) << program.errorOutput();
        ASSERT_EQ(std::remove(dir.file("playlist.txt").c_str()), 0);
    } else {
        ASSERT_TRUE(reloadWith(&program, dir, broken, 1, "was not reloaded"))
            << program.errorOutput();
    }
    EXPECT_NE(program.errorOutput().find("playlist.txt" + edit.said), std::string::npos)
        << program.errorOutput().substr(0, 4000);
    std::size_t longest = 0;
    for (std::size_t begin = 0, end; begin < program.errorOutput().size(); begin = end + 1) {
        end = std::min(program.errorOutput().find('\n', begin), program.errorOutput().size());
        longest = std::max(longest, end - begin);
    }
    EXPECT_LE(longest, 400u) << program.errorOutput().substr(0, 4000);
    EXPECT_NE(program.errorOutput().find(
                  "quellvar: playlist.txt was not reloaded: the scene plays on as it was\n"),
              std::string::npos)
        << program.errorOutput();
    // A good edit after it reloads.
    ASSERT_TRUE(reloadWith(&program, dir, steady, 1)) << program.errorOutput();
    EXPECT_NE(program.errorOutput().find("0 songs change at their next pass, 0 start, 0 stop, "
                                         "2 play on; 0 sounds decoded, 1 kept"),
              std::string::npos)
        << program.errorOutput();
    ASSERT_TRUE(program.waitForLine("pace done"));
    program.write("q\n");
    ASSERT_EQ(program.waitForExit(), 0) << program.errorOutput();
    // However large the edit, refusing it took far less than the memory budget of 1 GB (half
    // of it leaves room for what an address sanitizer build keeps of the memory freed). The
    // thread sanitizer's shadow of every byte the program touches makes its peak say nothing.
#if !defined(__SANITIZE_THREAD__)
    EXPECT_LT(program.peakMemoryKb(), 512 * 1024);
#endif

    // Standard output holds the run as if nothing had been edited.
    const std::vector<std::string> lines = program.lines();
    ASSERT_EQ(lines.size(), startLines().size() + 4 + shutdownLines().size()) << joinLines(lines);
    EXPECT_EQ(sortedRange(lines, startLines().size(), startLines().size() + 3),
              (std::vector<std::string>{"pace done", "playing 5 time(s) of \"pace\"",
                                        "playing infinite time(s) of \"steady\""}))
        << joinLines(lines);
    StereoRecording take;
    ASSERT_TRUE(readStereoFile(dir.file("take.wav"), &take));
    const std::vector<std::size_t> onsets = sideOnsets(take, 0);
    ASSERT_GT(onsets.size(), 2u);
    for (std::size_t i = 1; i < onsets.size(); ++i)
        EXPECT_EQ((onsets[i] - onsets[0]) % framesIn(100), 0u) << "onset " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Edits, BrokenEditTest,
    ::testing::Values(
        BrokenEdit{"unbalanced",
                   "STEADYnew = (_main = (c, 100; _param = (1, 0, 0); " + kClick + ");\n",
                   ":3:16: song \"new\": \"(\" is never closed"},
        BrokenEdit{"missing", "STEADYnew = (_main = m; m = \"wav/none.wav\";);\n",
                   ":3:23: song \"new\": "},
        BrokenEdit{"undecodable", "STEADYnew = (_main = m; m = \"wav/broken.wav\";);\n",
                   ":3:23: song \"new\": "},
        // The first half of a save that truncates the file, and a text that holds no song.
        BrokenEdit{"emptied", "", ": the edited playlist holds no song"},
        BrokenEdit{"no_statement", "=;=;=;", ": the edited playlist holds no song"},
        BrokenEdit{"pipe", "", ": the playlist is not a regular file", true},
        // Quoted on standard error only as an excerpt.
        BrokenEdit{"huge", "STEADY" + std::string(4 << 20, '('), ":3:1: "},
        // Ten million empty items: trees past the memory budget, refused before they are made.
        BrokenEdit{"past_the_memory_budget",
                   "STEADYnew = (_main = (" + std::string(10000000, ',') + "); x = 1;);\n",
                   ":3:17: song \"new\": the pattern trees would take more than the memory budget "
                   "of 1 GB"}),
    [](const ::testing::TestParamInfo<BrokenEdit>& info) { return std::string(info.param.what); });

// An editor that truncates the file, pauses and writes it again: the empty first half is refused,
// and the second is the text that plays already, so no song ends or starts again.
TEST(ReloadTest, ASaveThatTruncatesFirstRestartsNoSong) {
    TempDir dir;
    dir.write("wav/click.wav", clickBytes(12000));
    const std::string steady = song("steady", "(c, 100)", "_infinite", 270, kClick);
    dir.write("playlist.txt", steady);
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start({"--watch", "--record", "take.wav"}));
    ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"steady\""));
    dir.write("playlist.txt", "");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the editor's pause
    dir.write("playlist.txt", steady);
    // The halves make one reload or two, as the machine's pace has it; the last takes the text.
    ASSERT_TRUE(program.waitForErrorText("1 plays on; 0 sounds decoded, 1 kept"))
        << program.errorOutput();
    program.write("q\n");
    ASSERT_EQ(program.waitForExit(), 0) << program.errorOutput();
    // The song played once, from start-up to the quit.
    const std::vector<std::string> lines = program.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "playing infinite time(s) of \"steady\""), 1)
        << joinLines(lines);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "steady done"), 1) << joinLines(lines);
    EXPECT_GT(lineIndex(lines, "steady done"), lineIndex(lines, "terminating all threads..."))
        << joinLines(lines);
    StereoRecording take;
    ASSERT_TRUE(readStereoFile(dir.file("take.wav"), &take));
    const std::vector<std::size_t> onsets = sideOnsets(take, 0);
    ASSERT_GT(onsets.size(), 2u);
    for (std::size_t i = 1; i < onsets.size(); ++i)
        EXPECT_EQ((onsets[i] - onsets[0]) % framesIn(100), 0u) << "onset " << i;
}

// The playlist made a named pipe, with no writer: the reload refuses it without waiting, so a
// quit right after it stops the program as always.
TEST(ReloadTest, QuitRightAfterThePlaylistBecameAPipeStopsTheProgram) {
    TempDir dir;
    dir.write("wav/click.wav", clickBytes(12000));
    dir.write("playlist.txt", song("steady", "(c, 100)", "_infinite", 270, kClick));
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"steady\""));
    ASSERT_EQ(std::remove(dir.file("playlist.txt").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("playlist.txt").c_str(), 0600), 0);
    program.sendSignal(SIGUSR1);
    program.write("q\n");
    ASSERT_EQ(program.waitForExit(), 0) << program.errorOutput();
    EXPECT_EQ(program.lines().back(), "quellvar is terminated");
}

TEST(ReloadTest, SongsAddedRemovedRenamedAndOfOneNameAreMatchedByNameAndOrder) {
    TempDir dir;
    dir.write("wav/click.wav", clickBytes(12000));
    const std::string a = song("a", "(c, 100)", "_infinite", 270, kClick);
    const std::string rain = song("rain", "(c, 120)", "_infinite", 90, kClick);
    const std::string b = song("b", "(c, 130)", "_infinite", 90, kClick);
    dir.write("playlist.txt", a + rain + rain + b);
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"rain\"", 2));
    ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"b\""));
    // The first rain changes, the second stays; a goes, b is renamed b2, and c is new.
    const std::string changedRain = song("rain", "(c, 140)", "_infinite", 90, kClick);
    const std::string c = song("c", "(c, 100)", "3", 90, kClick);
    const std::string b2 = song("b2", "(c, 130)", "_infinite", 90, kClick);
    ASSERT_TRUE(reloadWith(&program, dir, changedRain + rain + c + b2, 1)) << program.errorOutput();
    EXPECT_NE(program.errorOutput().find("quellvar: reloaded playlist.txt: 1 song changes at its "
                                         "next pass, 2 start, 2 stop, 1 plays on; 0 sounds "
                                         "decoded, 1 kept ("),
              std::string::npos)
        << program.errorOutput();
    ASSERT_TRUE(program.waitForLine("a done"));
    ASSERT_TRUE(program.waitForLine("b done"));
    ASSERT_TRUE(program.waitForLine("c done"));
    ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"b2\""));
    program.write("q\n");
    ASSERT_EQ(program.waitForExit(), 0) << program.errorOutput();
    const std::vector<std::string> lines = program.lines();
    EXPECT_EQ(lineIndex(lines, "playing 3 time(s) of \"c\"") < lineIndex(lines, "c done"), true)
        << joinLines(lines);
    // The songs still playing at the end are those of the new playlist.
    const int terminating = lineIndex(lines, "terminating all threads...");
    ASSERT_GE(terminating, 0) << joinLines(lines);
    EXPECT_EQ(sortedRange(lines, std::size_t(terminating) + 1, std::size_t(terminating) + 4),
              (std::vector<std::string>{"b2 done", "rain done", "rain done"}))
        << joinLines(lines);
}

TEST(ReloadTest, TheMemoryBudgetCountsTheScenePlayingAndFreesWhatAReloadReplaced) {
    // An endless song of 200,000 empty items, whose trees are charged 53 MB while they are read
    // (280 bytes an item) and keep 32 MB of nodes (168); it plays on, unchanged, through every
    // version.
    const std::string big =
        "big = (_main = (" + std::string(200000, ',') + "); _param = (_infinite, 0, 0); x = 1;);\n";
    struct Case {
        const char* budget;
        bool reloads;  // a new version fits beside the playing one
    };
    for (const Case& c : {Case{"80M", false}, Case{"120M", true}}) {
        SCOPED_TRACE(c.budget);
        TempDir dir;
        dir.write("wav/click.wav", clickBytes(12000));
        dir.write("playlist.txt", song("steady", "(c, 100)", "_infinite", 270, kClick) + big);
        ProgramRunner program(dir.path());
        ASSERT_TRUE(program.start({"--memory-budget", c.budget}));
        ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"steady\""));
        // Three versions, each read whole beside the one playing: were the trees a reload
        // replaces still counted, the third would not fit in 120M.
        for (int version = 1; version <= 3; ++version) {
            const std::string rest = std::to_string(100 + version);
            const std::string edited =
                song("steady", "(c, " + rest + ")", "_infinite", 270, kClick) + big;
            ASSERT_TRUE(reloadWith(&program, dir, edited, version,
                                   c.reloads ? "quellvar: reloaded" : "was not reloaded"))
                << program.errorOutput();
        }
        EXPECT_EQ(program.errorOutput().find("the pattern trees would take more than the memory "
                                             "budget of 80 MB") != std::string::npos,
                  !c.reloads)
            << program.errorOutput();
        program.write("q\n");
        EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
    }
}

TEST(ReloadTest, OnlyTheSoundFileThatChangedIsDecodedAgain) {
    TempDir dir;
    dir.write("wav/one.wav", clickBytes(12000));
    dir.write("wav/two.wav", clickBytes(8000));
    dir.write("wav/three.wav", clickBytes(4000));
    const std::string playlist =
        song("first", "(x, y, 100)", "_infinite", 270,
             "x = \"wav/one.wav\"; y = \"wav/two.wav\";") +
        song("second", "(z, 100)", "_infinite", 90, "z = \"wav/three.wav\";");
    dir.write("playlist.txt", playlist);
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"second\""));
    // An editor's save: a new file renamed over the old one.
    dir.write("wav/two.new", clickBytes(9000));
    ASSERT_EQ(std::rename(dir.file("wav/two.new").c_str(), dir.file("wav/two.wav").c_str()), 0);
    ASSERT_TRUE(reloadWith(&program, dir, playlist, 1)) << program.errorOutput();
    EXPECT_NE(program.errorOutput().find("1 song changes at its next pass, 0 start, 0 stop, 1 "
                                         "plays on; 1 sound decoded, 2 kept ("),
              std::string::npos)
        << program.errorOutput();
    ASSERT_TRUE(reloadWith(&program, dir, playlist, 2)) << program.errorOutput();
    EXPECT_NE(program.errorOutput().find("0 songs change at their next pass, 0 start, 0 stop, 2 "
                                         "play on; 0 sounds decoded, 3 kept ("),
              std::string::npos)
        << program.errorOutput();
    program.write("q\n");
    EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
}

TEST(ReloadTest, WatchSeesASaveByRenameAndABurstOfWritesMakesOneReload) {
    TempDir dir;
    dir.write("wav/click.wav", clickBytes(12000));
    const std::string first = song("tick", "(c, 100)", "_infinite", 270, kClick);
    dir.write("playlist.txt", first);
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start({"--watch"}));
    ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"tick\""));

    dir.write("playlist.new", song("tick", "(c, 120)", "_infinite", 270, kClick));
    ASSERT_EQ(std::rename(dir.file("playlist.new").c_str(), dir.file("playlist.txt").c_str()), 0);
    ASSERT_TRUE(program.waitForErrorText("quellvar: reloaded", 1)) << program.errorOutput();

    for (int write = 0; write < 10; ++write) {
        dir.write("playlist.txt", song("tick", "(c, " + std::to_string(130 + write) + ")",
                                       "_infinite", 270, kClick));
    }
    ASSERT_TRUE(program.waitForErrorText("quellvar: reloaded", 2)) << program.errorOutput();
    // A reload asked for afterwards is the third: the burst made one.
    program.sendSignal(SIGUSR1);
    ASSERT_TRUE(program.waitForErrorText("quellvar: reloaded", 3)) << program.errorOutput();
    EXPECT_EQ(count(program.errorOutput(), "quellvar: reloaded"), 3) << program.errorOutput();
    EXPECT_EQ(count(program.errorOutput(), "1 song changes at its next pass"), 2)
        << program.errorOutput();
    program.write("q\n");
    EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
}

TEST(ReloadTest, PassesCountOnAcrossVersionsAndASongPastItsNewCountEnds) {
    TempDir dir;
    dir.write("wav/click.wav", clickBytes(12000));
    // Ten passes of one note each, whatever version plays them.
    dir.write("playlist.txt", song("ten", "(c, 100)", "10", 270, kClick) +
                                  song("over", "(c, 100)", "_infinite", 90, kClick));
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start({"--record", "take.wav"}));
    ASSERT_TRUE(program.waitForLine("playing 10 time(s) of \"ten\""));
    ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"over\""));
    // The endless song has played a pass at least when the new version, of one pass, comes.
    ASSERT_TRUE(reloadWith(
        &program, dir,
        song("ten", "(c, 140)", "10", 270, kClick) + song("over", "(c, 120)", "1", 90, kClick), 1))
        << program.errorOutput();
    ASSERT_TRUE(program.waitForLine("over done"));
    ASSERT_TRUE(program.waitForLine("ten done"));
    program.closeInput();
    ASSERT_EQ(program.waitForExit(), 0) << program.errorOutput();

    StereoRecording take;
    ASSERT_TRUE(readStereoFile(dir.file("take.wav"), &take));
    const std::size_t skipped = skippedNotes(program.errorOutput());
    EXPECT_EQ(sideOnsets(take, 0).size() + skipped, 10u) << program.errorOutput();
    // After the new version came, the endless song played its pass to the end and stopped.
    const std::vector<std::size_t> right = sideOnsets(take, 1);
    ASSERT_FALSE(right.empty());
    EXPECT_LT(right.back(), sideOnsets(take, 0).back());
}

TEST(ReloadTest, QuitDuringAReloadStopsTheProgramAsAlways) {
    TempDir dir;
    dir.write("wav/click.wav", clickBytes(12000));
    // A minute at 48000 Hz, to be resampled: a reload that decodes it takes a while.
    ASSERT_TRUE(writeSoundFile(dir.file("wav/long.wav"), sineSound(440, 60000, 48000, 2),
                               SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const std::string steady = song("steady", "(c, 100)", "_infinite", 270, kClick);
    dir.write("playlist.txt", steady);
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"steady\""));
    dir.write("playlist.txt", steady + song("long", "l", "1", 0, "l = \"wav/long.wav\";"));
    program.sendSignal(SIGUSR1);
    program.write("q\n");
    ASSERT_EQ(program.waitForExit(), 0) << program.errorOutput();
    const std::vector<std::string> lines = program.lines();
    // Whether or not the reload had ended, the program stopped in order, and a reload it
    // abandoned said nothing.
    const int terminating = lineIndex(lines, "terminating all threads...");
    ASSERT_GE(terminating, 0) << joinLines(lines);
    EXPECT_EQ(lines.back(), "quellvar is terminated");
    EXPECT_EQ(program.errorOutput().find("was not reloaded"), std::string::npos)
        << program.errorOutput();
}

// A save that comes while a reload decodes is not lost: it is in the reload, or a reload after
// it takes it in. The second save is aimed at the first reload's decoding, a minute of sound to
// resample, just past the settling time; whether it lands there or not, the scene must end up
// with the second version, so the aim decides only how often the case is seen.
TEST(ReloadTest, ASaveDuringAReloadIsTakenInAfterIt) {
    TempDir dir;
    dir.write("wav/click.wav", clickBytes(12000));
    ASSERT_TRUE(writeSoundFile(dir.file("wav/long.wav"), sineSound(440, 60000, 48000, 2),
                               SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const std::string steady = song("steady", "(c, 100)", "_infinite", 270, kClick);
    const std::string slow = song("long", "(l, 100)", "1", 0, "l = \"wav/long.wav\";");
    dir.write("playlist.txt", steady);
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start({"--watch"}));
    ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"steady\""));
    // Saved whole, by a new file renamed over the old one: a reload that read a file half
    // written, emptied and not yet filled, would be refused.
    const auto save = [&](const std::string& playlist) {
        dir.write("playlist.new", playlist);
        return std::rename(dir.file("playlist.new").c_str(), dir.file("playlist.txt").c_str());
    };
    ASSERT_EQ(save(steady + slow), 0);
    // Just past the 150 ms the changes settle in, so the first reload is most often decoding.
    std::this_thread::sleep_for(std::chrono::milliseconds(180));
    ASSERT_EQ(save(steady + slow + song("late", "(c, 100)", "_infinite", 90, kClick)), 0);
    EXPECT_TRUE(program.waitForLine("playing infinite time(s) of \"late\""))
        << program.errorOutput();
    EXPECT_EQ(program.errorOutput().find("was not reloaded"), std::string::npos)
        << program.errorOutput();
    program.write("q\n");
    EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
}

TEST(ReloadTest, WatchSeesASoundFileSavedAnew) {
    TempDir dir;
    dir.write("wav/click.wav", clickBytes(12000));
    dir.write("wav/other.wav", clickBytes(6000));
    dir.write("playlist.txt",
              song("tick", "(c, d, 100)", "_infinite", 270, kClick + " d = \"wav/other.wav\";"));
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start({"--watch"}));
    ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"tick\""));
    dir.write("wav/click.new", clickBytes(9000));
    ASSERT_EQ(std::rename(dir.file("wav/click.new").c_str(), dir.file("wav/click.wav").c_str()), 0);
    ASSERT_TRUE(program.waitForErrorText("quellvar: reloaded", 1)) << program.errorOutput();
    EXPECT_NE(program.errorOutput().find("1 song changes at its next pass, 0 start, 0 stop, 0 "
                                         "play on; 1 sound decoded, 1 kept ("),
              std::string::npos)
        << program.errorOutput();
    program.write("q\n");
    EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
}

TEST(ReloadTest, WatchCannotGoWithRenderOrCheck) {
    TempDir dir;
    dir.write("playlist.txt", "s = (_main = w; w = 100;);\n");
    const std::vector<std::vector<std::string>> commands = {{"--watch", "--check"},
                                                            {"--render", "out.wav", "--watch"}};
    for (const std::vector<std::string>& command : commands) {
        ProgramRunner program(dir.path());
        ASSERT_TRUE(program.start(command));
        EXPECT_EQ(program.waitForExit(), 2) << command[0];
        EXPECT_NE(program.errorOutput().find("option '--watch' cannot go with"), std::string::npos)
            << program.errorOutput();
        EXPECT_TRUE(program.lines().empty());
    }
}

TEST(ReloadTest, FiftySongsThroughTwoHundredReloads) {
    TempDir dir;
    dir.write("wav/click.wav", clickBytes(12000));
    dir.write("wav/other.wav", clickBytes(6000));
    // Each reload changes a tenth of the songs, renames one and swaps the sound of another.
    const auto playlist = [](int reload) {
        std::string text;
        for (int i = 0; i < 50; ++i) {
            const bool changed = (i + reload) % 10 == 0;
            const std::string name =
                i == 49 ? "song" + std::to_string(49 + reload % 2) : "song" + std::to_string(i);
            const std::string file = i == 48 && reload % 2 == 1 ? "other" : "click";
            text += song(name, "(c, " + std::to_string(changed ? 40 + reload % 7 : 50) + ")",
                         "_infinite", i % 2 == 0 ? 270 : 90, "c = \"wav/" + file + ".wav\";");
        }
        return text;
    };
    dir.write("playlist.txt", playlist(0));
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"song49\""));
    for (int reload = 1; reload <= 200; ++reload) {
        ASSERT_TRUE(reloadWith(&program, dir, playlist(reload), reload)) << program.errorOutput();
    }
    program.write("q\n");
    EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
    EXPECT_EQ(count(program.errorOutput(), "was not reloaded"), 0) << program.errorOutput();
}

}  // namespace

namespace {

// The build writes the example scene beside the binary, in examples/scene/.
std::string sceneFolder() {
    const std::string binary = QUELLVAR_BINARY;
    return binary.substr(0, binary.rfind('/')) + "/examples/scene";
}

std::string readText(const std::string& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char bytes[4096];
        for (std::size_t n; (n = std::fread(bytes, 1, sizeof bytes, file)) > 0;)
            text.append(bytes, n);
        std::fclose(file);
    }
    return text;
}

TEST(ReloadTest, PeakMemoryStaysFlatOverAThousandReloadsOfTheExampleScene) {
    const std::string original = readText(sceneFolder() + "/playlist.txt");
    ASSERT_NE(original.find("200to1200"), std::string::npos);
    ASSERT_NE(original.find("(flow, 5000)"), std::string::npos);
    // Every other reload changes the drops, whose passes end within a second or so, and the
    // brook, whose pass of five seconds outlasts the reloads that hand it a new version.
    std::string edited = original;
    edited.replace(edited.find("200to1200"), 9, "200to1100");
    edited.replace(edited.find("(flow, 5000)"), 12, "(flow, 4900)");
    // The playlist in a folder of its own; the sounds are found from the scene's folder.
    TempDir dir;
    dir.write("playlist.txt", original);
    ProgramRunner program(sceneFolder());
    ASSERT_TRUE(program.start({dir.file("playlist.txt")}));
    ASSERT_TRUE(program.waitForLine("playing 12 time(s) of \"chimes\""));
    long settled = 0;
    for (int reload = 1; reload <= 1000; ++reload) {
        dir.write("playlist.txt", reload % 2 == 1 ? edited : original);
        program.sendSignal(SIGUSR1);
        ASSERT_TRUE(program.waitForErrorText("quellvar: reloaded", reload))
            << program.errorOutput().substr(0, 4000);
        if (reload == 100) settled = program.peakMemoryKb();
    }
    const long last = program.peakMemoryKb();
    ASSERT_GT(settled, 0);
    std::cout << "peak after 100 reloads " << settled << " kB, after 1000 " << last << " kB"
              << std::endl;
#if !defined(__SANITIZE_ADDRESS__)
    // A song's tree a reload failed to free is some kilobytes: 900 of them would be megabytes.
    // The address sanitizer's allocator holds freed memory back for a while, so there its leak
    // check at exit, which fails the exit status, stands in for this one.
    EXPECT_LT(last - settled, 2048);
#endif
    program.write("q\n");
    EXPECT_EQ(program.waitForExit(), 0);
}

}  // namespace
