// The command line of the built program: the options and what each prints and answers, --check
// on good and failing scenes, and sound files found beside the playlist.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "mixer/sdl_library.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

struct Finished {
    int status;
    std::string out;  // standard output, every line with its line feed, then any unfinished one
    std::string err;
};

// Runs the program to its end in folder with standard input closed.
Finished runProgram(const std::string& folder, const std::vector<std::string>& args,
                    const std::vector<std::pair<std::string, std::string>>& env = {}) {
    ProgramRunner program(folder);
    for (const auto& [name, value] : env) program.setEnv(name, value);
    if (!program.start(args)) return {kNoExit, "", "could not start"};
    program.closeInput();
    const int status = program.waitForExit();
    return {status, joinLines(program.lines()) + program.unfinishedLine(), program.errorOutput()};
}

std::string versionOf(const SDL_version& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.patch);
}

// 150 ms of a tone at 22050 Hz: 3307 frames, which the mixer holds as 13228 bytes of 16-bit
// stereo at its default rate.
constexpr int kToneBytes = 13228;

// A folder with a playlist of two songs, one endless, naming one sound twice and another once,
// also under the names "-x" and "other.txt".
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string playlist =
            "tick = (_main = (a, 10, b); _param = (2, 0, 100); a = \"wav/a.wav\"; b = "
            "\"wav/b.wav\");\n"
            "hum = (_main = (a, 1000); _param = (_infinite, 90, 50); a = \"wav/a.wav\");\n";
        dir.write("playlist.txt", playlist);
        dir.write("-x", playlist);
        dir.write("other.txt", "solo = (_main = (a, 10); a = \"wav/a.wav\");\n");
        dir.write("wav/a.wav", wavBytes(sineWave(660, 150)));
        dir.write("wav/b.wav", wavBytes(sineWave(880, 150)));
    }

    TempDir dir;
};

const std::string kSummary =
    "Quellvar ver 1.0.1\n"
    "initializing...done\n"
    "check: 2 song(s), 3 sub-pattern(s), 2 sound(s) decoded into " +
    std::to_string(2 * kToneBytes) +
    " bytes at 22050 Hz\n"
    "song \"tick\": plays 2 time(s), 2 sub-pattern(s)\n"
    "song \"hum\": plays endlessly, 1 sub-pattern(s)\n"
    "endless: \"hum\"\n";

const std::string kOtherSummary =
    "Quellvar ver 1.0.1\n"
    "initializing...done\n"
    "check: 1 song(s), 1 sub-pattern(s), 1 sound(s) decoded into " +
    std::to_string(kToneBytes) +
    " bytes at 22050 Hz\n"
    "song \"solo\": plays 1 time(s), 1 sub-pattern(s)\n"
    "endless: none\n";

TEST_F(CommandLineTest, OptionsAnswerWithTheirOutputAndStatus) {
    SDL_version sdlBuilt, mixerBuilt;
    SDL_VERSION(&sdlBuilt);
    MIX_VERSION(&mixerBuilt);
    // The program names the compatibility layer over SDL 2 by its version, which the layer's
    // headers this build was made with already carry; the classic library stays a bare number.
    const bool builtOnTheLayer = SDL_COMPILEDVERSION >= SDL_VERSIONNUM(1, 2, 50);
    const std::string version =
        "Quellvar ver 1.0.1\nbuilt with SDL " + versionOf(sdlBuilt) + " and SDL_mixer " +
        versionOf(mixerBuilt) + "\nrunning with SDL " + versionOf(*SDL_Linked_Version()) +
        (builtOnTheLayer ? " (the SDL 1.2 compatibility layer over SDL 2)" : "") +
        " and SDL_mixer " + versionOf(*Mix_Linked_Version()) + "\n";
    const std::string usage = "Usage: quellvar [options] [playlist]\n";
    const std::string kRunStart = joinLines(startLines());
    auto error = [](const std::string& what) { return "quellvar: " + what + "; try --help\n"; };
    const std::string rateError = "a whole number of Hz from 8000 to 192000";
    const std::string seedError = "a whole number from 0 to 4294967295";

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;  // exactly, or how it starts when outStart is set
        bool outStart;
        std::string err;
    };
    const Case cases[] = {
        {{"--help"}, 0, usage, true, ""},
        {{"-h"}, 0, usage, true, ""},
        {{"playlist.txt", "--help"}, 0, usage, true, ""},  // after the playlist, too
        {{"--version"}, 0, version, false, ""},
        {{"-V"}, 0, version, false, ""},
        {{"--bogus"}, 2, "", false, error("unknown option '--bogus'")},
        {{"-x"}, 2, "", false, error("unknown option '-x'")},
        {{"playlist.txt", "--bogus"}, 2, "", false, error("unknown option '--bogus'")},
        {{"--rate"}, 2, "", false, error("option '--rate' needs a value")},
        {{"playlist.txt", "--seed"}, 2, "", false, error("option '--seed' needs a value")},
        {{"--check=yes"}, 2, "", false, error("option '--check' takes no value")},
        {{"--rate", "7999"}, 2, "", false, error("invalid --rate '7999': expected " + rateError)},
        {{"--rate=192001"}, 2, "", false, error("invalid --rate '192001': expected " + rateError)},
        {{"--rate", "48k"}, 2, "", false, error("invalid --rate '48k': expected " + rateError)},
        {{"--rate", "-1"}, 2, "", false, error("invalid --rate '-1': expected " + rateError)},
        {{"--rate", ""}, 2, "", false, error("invalid --rate '': expected " + rateError)},
        {{"--seed", "4294967296"},
         2,
         "",
         false,
         error("invalid --seed '4294967296': expected " + seedError)},
        {{"--seed", "+1"}, 2, "", false, error("invalid --seed '+1': expected " + seedError)},
        // Options before and after the playlist; arguments after the playlist are ignored.
        {{"--check"}, 0, kSummary, false, ""},
        {{"other.txt", "--check"}, 0, kOtherSummary, false, ""},
        {{"--check", "other.txt", "playlist.txt"}, 0, kOtherSummary, false, ""},
        {{"--seed", "4294967295", "--check", "--rate", "22050"}, 0, kSummary, false, ""},
        // "--" ends the options: what follows is the playlist, whatever it looks like.
        {{"--check", "--", "-x"}, 0, kSummary, false, ""},
        {{"--", "other.txt", "--check"}, 0, kRunStart, true, ""},  // plays; --check is ignored
        {{"--check", "--", "--help"},
         255,
         "Quellvar ver 1.0.1\ninitializing...Unable to Open file \"--help\"\n"
         "Unable to load file --help\nQuellvar Initialization Failed\n",
         false,
         "--help: the playlist does not exist\n"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) shown += " '" + arg + "'";
        SCOPED_TRACE("quellvar" + shown);
        const Finished run = runProgram(dir.path(), c.args);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        if (c.outStart) {
            EXPECT_EQ(run.out.substr(0, c.out.size()), c.out) << run.out;
        } else {
            EXPECT_EQ(run.out, c.out);
        }
        EXPECT_EQ(run.err, c.err);
    }
}

// The build writes the example scenes beside the binary, in examples/.
std::string exampleFolder(const std::string& scene) {
    const std::string binary = QUELLVAR_BINARY;
    return binary.substr(0, binary.rfind('/')) + "/examples/" + scene;
}

TEST(CheckTest, ExampleScenesCheckFromTheirFolderAndFromElsewhere) {
    struct Case {
        std::string scene;
        std::string totals;
        std::vector<std::string> songs;
        std::string endless;
    };
    const Case cases[] = {
        {"scene",
         "check: 7 song(s), 14 sub-pattern(s), 14 sound(s) decoded into ",
         {"welcome\": plays 1 time(s)", "birds\": plays endlessly", "answer\": plays endlessly",
          "brook\": plays endlessly", "drops\": plays endlessly", "wind\": plays endlessly",
          "chimes\": plays 12 time(s)"},
         "endless: \"birds\", \"answer\", \"brook\", \"drops\", \"wind\""},
        {"tutorial",
         "check: 5 song(s), 12 sub-pattern(s), 9 sound(s) decoded into ",
         {"clock\": plays 1 time(s)", "door\": plays 4 time(s)", "rain\": plays endlessly",
          "bells\": plays 10 time(s)", "tune\": plays endlessly"},
         "endless: \"rain\", \"tune\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        const std::string folder = exampleFolder(c.scene);
        const Finished here = runProgram(folder, {"--check", "playlist.txt"});
        EXPECT_EQ(here.status, 0) << here.out << here.err;
        EXPECT_EQ(here.err, "");
        const std::vector<std::string> lines = [&] {
            std::vector<std::string> split;
            std::string::size_type begin = 0;
            for (auto end = here.out.find('\n'); end != std::string::npos;
                 begin = end + 1, end = here.out.find('\n', begin)) {
                split.push_back(here.out.substr(begin, end - begin));
            }
            return split;
        }();
        ASSERT_EQ(lines.size(), 4 + c.songs.size()) << here.out;
        EXPECT_EQ(lines[0], "Quellvar ver 1.0.1");
        EXPECT_EQ(lines[1], "initializing...done");
        EXPECT_EQ(lines[2].substr(0, c.totals.size()), c.totals) << lines[2];
        for (size_t i = 0; i < c.songs.size(); ++i) {
            const std::string start = "song \"" + c.songs[i];
            EXPECT_EQ(lines[3 + i].substr(0, start.size()), start) << lines[3 + i];
        }
        EXPECT_EQ(lines.back(), c.endless);

        // From another folder, the sounds are found beside the playlist: the same summary.
        TempDir elsewhere;
        const Finished away = runProgram(elsewhere.path(), {folder + "/playlist.txt", "--check"});
        EXPECT_EQ(away.status, 0) << away.out << away.err;
        EXPECT_EQ(away.out, here.out);
    }
}

TEST(CheckTest, AFailingSceneFailsTheCheckWithTheLinesOfAFailingStart) {
    struct Case {
        const char* playlist;  // null: there is no playlist file
        std::string firstLine;
    };
    const Case cases[] = {
        {nullptr, "initializing...Unable to Open file \"playlist.txt\""},
        {"bell = (_main = (ring, 2000); ring = \"wav/bel.wav\");",
         "initializing... : Unable to Open Audio File : \"wav/bel.wav\" : "},
        {"bird = (_main = (call, pause); call = \"wav/bell.wav\");",
         "initializing...can't understand as Pattern Object \"pause\""},
        {"ok = (_main = (ring, 10); ring = \"wav/bell.wav\");\nsolo = (_main = \"wav/bell.wav\");",
         "initializing...solo : growTree error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playlist == nullptr ? "no playlist" : c.playlist);
        TempDir dir;
        if (c.playlist != nullptr) dir.write("playlist.txt", c.playlist);
        dir.write("wav/bell.wav", wavBytes(sineWave(660, 150)));

        const Finished check = runProgram(dir.path(), {"--check"});
        const Finished start = runProgram(dir.path(), {});
        EXPECT_EQ(check.status, 255);
        EXPECT_EQ(start.status, 255);
        // The lines of the failing start, up to its shutdown, which a check does not announce.
        const std::string shutdown = joinLines(shutdownLines(0));
        ASSERT_GT(start.out.size(), shutdown.size()) << start.out;
        EXPECT_EQ(start.out.substr(start.out.size() - shutdown.size()), shutdown);
        EXPECT_EQ(check.out, start.out.substr(0, start.out.size() - shutdown.size()));
        EXPECT_EQ(check.out.substr(0, check.out.find('\n') + 1), "Quellvar ver 1.0.1\n");
        // The first line names the cause (a sound's line ends in the decoder's reason).
        EXPECT_NE(check.out.find("\n" + c.firstLine), std::string::npos) << check.out;
        EXPECT_EQ(check.out.substr(check.out.size() - 31), "Quellvar Initialization Failed\n");
        EXPECT_EQ(check.err, start.err);
    }
}

TEST_F(CommandLineTest, ACheckNeedsNoSoundDevice) {
    // A driver that does not exist stands for a machine without a device; a live start still
    // fails on it, as it always did, while a check opens no device at all.
    // The libraries differ in where they refuse it: the classic SDL 1.2 when the mixer opens
    // the device, the compatibility layer over SDL 2 already when SDL starts its audio, each in
    // its own words.
    const std::string refusal =
        linkedSdlLibrary().isCompatibilityLayer()
            ? "SDL initialization error : Audio target 'nosuch' not available"
            : "Unable to open audio! : No available audio device";
    const Finished live = runProgram(dir.path(), {}, {{"SDL_AUDIODRIVER", "nosuch"}});
    EXPECT_EQ(live.status, 255);
    EXPECT_NE(live.out.find("initializing..." + refusal + "\n"), std::string::npos) << live.out;
    // Standard error says what failed and how to hear the scene all the same.
    EXPECT_EQ(
        live.err,
        "quellvar: no audio device could be opened, so nothing can play (" + refusal +
            ")\nquellvar: to hear the scene anyway, render it to a file (--render FILE "
            "--length 10m), or play it silent on SDL's dummy driver (SDL_AUDIODRIVER=dummy)\n");

    const Finished check = runProgram(dir.path(), {"--check"}, {{"SDL_AUDIODRIVER", "nosuch"}});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, kSummary);
    EXPECT_EQ(check.err, "");

    // The disk driver would write a recording, which a check never opens.
    const Finished disk = runProgram(
        dir.path(), {"--check"}, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "out.raw"}});
    EXPECT_EQ(disk.status, 0) << disk.err;
    EXPECT_EQ(disk.out, kSummary);
    EXPECT_EQ(disk.err, "");
    EXPECT_NE(access(dir.file("out.raw").c_str(), F_OK), 0) << "a check wrote a recording";

    // With no driver named, SDL picks one; with or without a device the check goes through.
    ProgramRunner program(dir.path());
    program.unsetEnv("SDL_AUDIODRIVER");
    ASSERT_TRUE(program.start({"--check"}));
    program.closeInput();
    EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
    EXPECT_EQ(joinLines(program.lines()), kSummary);
}

TEST(SoundPathTest, SoundsAreFoundInTheWorkingDirectoryFirstThenBesideThePlaylist) {
    TempDir dir;
    // wav/a.wav lies only beside the playlist; wav/c.wav in both places, longer in the working
    // directory, so the decoded size tells which one was read.
    dir.write("scene/playlist.txt",
              "s = (_main = (a, 10, c); a = \"wav/a.wav\"; c = \"wav/c.wav\");\n");
    dir.write("scene/wav/a.wav", wavBytes(sineWave(660, 150)));
    dir.write("scene/wav/c.wav", wavBytes(sineWave(660, 150)));
    dir.write("wav/c.wav", wavBytes(sineWave(660, 300)));
    const Finished found = runProgram(dir.path(), {"--check", "scene/playlist.txt"});
    EXPECT_EQ(found.status, 0) << found.out;
    // 300 ms at 22050 Hz: 6615 frames of 4 bytes.
    EXPECT_NE(found.out.find("2 sound(s) decoded into " + std::to_string(kToneBytes + 6615 * 4) +
                             " bytes"),
              std::string::npos)
        << found.out;

    // A file found in neither place is reported as the playlist names it, as before.
    dir.write("scene/broken.txt", "s = (_main = (a, 10); a = \"wav/none.wav\");\n");
    const Finished missing = runProgram(dir.path(), {"scene/broken.txt"});
    EXPECT_EQ(missing.status, 255);
    EXPECT_NE(missing.out.find("initializing... : Unable to Open Audio File : \"wav/none.wav\" : "),
              std::string::npos)
        << missing.out;

    // And a scene plays from another folder: the tutorial, started from its parent.
    const std::string tutorial = exampleFolder("tutorial");
    ProgramRunner program(tutorial.substr(0, tutorial.rfind('/')));
    ASSERT_TRUE(program.start({"tutorial/playlist.txt"}));
    ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"tune\""))
        << joinLines(program.lines());
    program.write("q\n");
    EXPECT_EQ(program.waitForExit(), 0);
    const std::vector<std::string> lines = program.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), startLines());
}

}  // namespace
