// A scene's sound files decode on every core, yet the program says and decides what decoding one
// file after another would: the same lines in the same order, and the first broken file in the
// order start-up reaches the notes ends start-up, whatever file a thread found broken first.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <map>
#include <string>
#include <vector>

#include "tests/broken_sounds.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

constexpr int kSongs = 4;
constexpr int kNotesPerSong = 16;
constexpr int kFiles = kSongs * kNotesPerSong;
constexpr int kRuns = 3;

enum class Fault { kMissing, kTruncated, kRateOutOfBounds };

std::string fileName(int index) { return "wav/" + std::to_string(index) + ".wav"; }

// Four songs of sixteen sub-patterns, each one note naming a file of its own; the sub-patterns
// grow in the order written, song after song, so file i is the i-th that start-up reaches. Every
// song's root names its first file once more, which must find it decoded.
std::string bankPlaylist() {
    std::string text;
    for (int s = 0; s < kSongs; ++s) {
        std::string root, notes;
        for (int n = 0; n < kNotesPerSong; ++n) {
            const int index = s * kNotesPerSong + n;
            root += "n" + std::to_string(n) + ", ";
            notes += " n" + std::to_string(n) + " = \"" + fileName(index) + "\";";
        }
        text += "s" + std::to_string(s) + " = (_main = (" + root + "\"" +
                fileName(s * kNotesPerSong) + "\");" + notes + ");\n";
    }
    return text;
}

// Writes the bank: resampled files that take a while, except the broken ones, which fail at once,
// so that a later broken file is found long before the good files ahead of it are decoded.
void writeBank(const TempDir& dir, const std::map<int, Fault>& faults) {
    const std::string good =
        soundFileBytes(sineSound(440, 400, 44100, 2, 0.3), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    for (int i = 0; i < kFiles; ++i) {
        const auto fault = faults.find(i);
        if (fault == faults.end()) {
            dir.write(fileName(i), good);
        } else if (fault->second == Fault::kTruncated) {
            dir.write(fileName(i), good.substr(0, 30));
        } else if (fault->second == Fault::kRateOutOfBounds) {
            dir.write(fileName(i), patchedWav(SF_FORMAT_PCM_16, 4, 384001, 4));
        }
    }
}

struct CheckRun {
    int status;
    std::vector<std::string> lines;
    std::string errors;
};

CheckRun check(const TempDir& dir) {
    ProgramRunner program(dir.path());
    EXPECT_TRUE(program.start({"--check", "playlist.txt"}));
    program.closeInput();
    CheckRun run;
    run.status = program.waitForExit();
    run.lines = program.lines();
    run.errors = program.errorOutput();
    return run;
}

// What one file after another gives when file `first` is the first broken one: its line and
// the lines of the tree that held it, and nothing of any later file.
std::vector<std::string> refusedLines(const TempDir& dir, int first, Fault fault) {
    const std::string path = dir.file(fileName(first));
    const std::string reason =
        fault == Fault::kMissing           ? "System error : No such file or directory."
        : fault == Fault::kRateOutOfBounds ? "a sample rate of 384001 Hz, outside 1000 to 384000 Hz"
                                           : libsndfileReason(path);
    return {"Quellvar ver 1.0.1",
            "initializing... : Unable to Open Audio File : \"" + fileName(first) + "\" : " + reason,
            "Error : Note::sound.load() returns false",
            "s" + std::to_string(first / kNotesPerSong) + " : growTree error",
            "Analyzing File String Failed",
            "Quellvar Initialization Failed"};
}

TEST(ParallelDecodeTest, TheFirstBrokenFileInTheOrderOfTheNotesEndsStartUpInEveryRun) {
    struct Case {
        std::string name;
        std::map<int, Fault> faults;
    };
    const Case cases[] = {
        {"missing first", {{0, Fault::kMissing}}},
        {"truncated in the middle", {{37, Fault::kTruncated}}},
        {"rate out of bounds last", {{kFiles - 1, Fault::kRateOutOfBounds}}},
        {"a rate out of bounds before a missing file",
         {{20, Fault::kRateOutOfBounds}, {50, Fault::kMissing}}},
        {"truncated right before missing, and more later",
         {{9, Fault::kTruncated}, {10, Fault::kMissing}, {63, Fault::kRateOutOfBounds}}},
        {"missing first in the second song, truncated after it",
         {{kNotesPerSong, Fault::kMissing}, {kNotesPerSong + 1, Fault::kTruncated}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeBank(dir, c.faults);
        dir.write("playlist.txt", bankPlaylist());
        const int first = c.faults.begin()->first;
        const std::vector<std::string> expected =
            refusedLines(dir, first, c.faults.begin()->second);
        const std::string quoted = "\"" + fileName(first) + "\"";
        std::string firstErrors;
        for (int run = 0; run < kRuns; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            const CheckRun result = check(dir);
            EXPECT_EQ(result.status, 255) << result.errors;
            EXPECT_EQ(result.lines, expected) << joinLines(result.lines);
            // The cause on standard error names the same file, in the same words every time.
            EXPECT_NE(result.errors.find("sound file " + quoted), std::string::npos)
                << result.errors;
            if (run == 0) firstErrors = result.errors;
            EXPECT_EQ(result.errors, firstErrors);
        }
    }
}

TEST(ParallelDecodeTest, AWholeBankDecodesEachFileOnceWithTheSameSummaryInEveryRun) {
    TempDir dir;
    writeBank(dir, {});
    dir.write("playlist.txt", bankPlaylist());
    std::vector<std::string> firstLines;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const CheckRun result = check(dir);
        EXPECT_EQ(result.status, 0) << result.errors;
        ASSERT_GE(result.lines.size(), 3u) << joinLines(result.lines);
        EXPECT_EQ(result.lines[1], "initializing...done");
        // Each file once, though every song's root names its first file a second time.
        EXPECT_EQ(result.lines[2].find("check: 4 song(s), 64 sub-pattern(s), 64 sound(s) decoded"),
                  0u)
            << result.lines[2];
        if (run == 0) firstLines = result.lines;
        EXPECT_EQ(result.lines, firstLines);
    }
}

}  // namespace
