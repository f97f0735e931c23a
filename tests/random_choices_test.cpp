// The scene's random choices seen from outside the program. Each of 24 songs makes one choice,
// between a rest of 0 and one of 3 seconds, and a 24-bit word of choices can be read from
// standard output: the songs whose " done" line comes before the 1.5 s reference's chose 0.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/program_runner.h"
#include "tests/temp_dir.h"

namespace {

constexpr int kSongs = 24;

std::string songName(int i) { return "s" + std::to_string(i); }

std::string choicePlaylist() {
    std::string playlist = "ref = (_main = r; r = 1500);\n";
    for (int i = 1; i <= kSongs; ++i) {
        playlist += songName(i) + " = (_main = c; c = (0 : 3000 = 1 : 1));\n";
    }
    return playlist;
}

// The songs that chose the short rest, read from a finished run's lines.
std::set<std::string> quickSongs(const std::vector<std::string>& lines) {
    std::set<std::string> quick;
    for (const std::string& line : lines) {
        if (line == "ref done") break;
        for (int i = 1; i <= kSongs; ++i) {
            if (line == songName(i) + " done") quick.insert(songName(i));
        }
    }
    return quick;
}

struct Runs {
    explicit Runs(const std::string& folder) : folder(folder) {}

    // Starts one more run; the runs play at once, so the test lasts as long as one.
    void start(const std::vector<std::string>& args) {
        programs.push_back(std::make_unique<ProgramRunner>(folder));
        ASSERT_TRUE(programs.back()->start(args));
        programs.back()->closeInput();  // it ends by itself once every song is done
    }

    // The choices of every run, in the order started.
    std::vector<std::set<std::string>> choices() {
        std::vector<std::set<std::string>> all;
        for (const auto& program : programs) {
            EXPECT_EQ(program->waitForExit(), 0) << program->errorOutput();
            const std::vector<std::string> lines = program->lines();
            EXPECT_NE(lineIndex(lines, "ref done"), -1) << joinLines(lines);
            all.push_back(quickSongs(lines));
        }
        return all;
    }

    std::string folder;
    std::vector<std::unique_ptr<ProgramRunner>> programs;
};

TEST(RandomChoicesTest, OneSeedRepeatsTheChoicesAndAnotherChangesThem) {
    TempDir dir;
    dir.write("playlist.txt", choicePlaylist());
    Runs runs(dir.path());
    runs.start({"--seed", "7"});
    runs.start({"playlist.txt", "--seed", "7"});
    runs.start({"--seed", "8"});
    const auto choices = runs.choices();
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0], choices[1]);
    EXPECT_NE(choices[0], choices[2]);
    // Each song has its own generator: the choices are not all alike.
    EXPECT_GT(choices[0].size(), 0u);
    EXPECT_LT(choices[0].size(), static_cast<size_t>(kSongs));
}

TEST(RandomChoicesTest, TwoCopiesStartedInTheSameSecondChooseDifferently) {
    TempDir dir;
    dir.write("playlist.txt", choicePlaylist());
    // Seeded from the clock in whole seconds, both copies made the same choices. Retried should
    // the second change between the two starts.
    for (int attempt = 0; attempt < 3; ++attempt) {
        Runs runs(dir.path());
        const std::time_t before = std::time(nullptr);
        runs.start({});
        runs.start({});
        const bool sameSecond = std::time(nullptr) == before;
        const auto choices = runs.choices();
        if (!sameSecond) continue;
        ASSERT_EQ(choices.size(), 2u);
        // Equal by chance once in 2^24 pairs of runs.
        EXPECT_NE(choices[0], choices[1]);
        return;
    }
    FAIL() << "no two copies started within one second";
}

}  // namespace
