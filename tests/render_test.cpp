// Render mode and recording, through the real program: --render writes the scene to a WAV file
// with the mixer as the clock, --record writes the mix of a live run.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "mixer/mixer_settings.h"
#include "mixer/sdl_library.h"
#include "mixer/stream_clock.h"
#include "tests/audio_analysis.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

constexpr std::size_t kBuffer = kMixerBufferFrames;

// A click that is loud from its first sample to its last, so its onset is its first frame.
void writeClick(const TempDir& dir, const std::string& name, int frames = 200) {
    WavData click;
    click.samples.assign(std::size_t(frames), 12000);
    ASSERT_TRUE(writeWav(dir.file(name), click));
}

// The first frame of the first buffer that starts at or after ms.
std::size_t bufferFrameAtOrAfter(std::uint64_t ms) {
    const std::uint64_t frame = (ms * kDefaultMixerRate + 999) / 1000;
    return std::size_t((frame + kBuffer - 1) / kBuffer * kBuffer);
}

// The frame a note of a song's time ms sounds on: its own, the start latency after that time.
std::size_t noteFrame(std::uint64_t ms) {
    return std::size_t(framesInMillis(ms, kDefaultMixerRate) + kStartLatencyFrames);
}

// Where the samples of a WAV file begin: after its chunks up to "data"; -1 when none.
long wavDataOffset(const std::string& path) {
    const std::string bytes = fileBytes(path);
    const auto little32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
        return value;
    };
    for (std::size_t at = 12; at + 8 <= bytes.size();
         at += 8 + little32(at + 4) + (little32(at + 4) & 1)) {
        if (bytes.compare(at, 4, "data") == 0) return long(at + 8);
    }
    return -1;
}

TEST(RenderTest, EveryOnsetStandsOnItsOwnFrameAndNoneIsMissing) {
    TempDir dir;
    writeClick(dir, "click.wav");
    // Two metronomes whose beats fall anywhere in a buffer: every 70 ms, and every 45 ms after a
    // first rest of 13 ms, on the other side so their clicks can be told apart.
    dir.write("playlist.txt",
              "a = (_main = (c, 70); _param = (_infinite, 270, 0); c = \"click.wav\";);\n"
              "b = (_main = (13, (c, 32)); _param = (_infinite, 90, 0); c = \"click.wav\";);\n");
    ProgramRunner program(dir.path());
    ASSERT_EQ(program.runToEnd({"--render", "out.wav", "--length", "10s", "playlist.txt"}), 0)
        << program.errorOutput();

    StereoRecording mix;
    int rate = 0;
    ASSERT_TRUE(readStereoFile(dir.file("out.wav"), &mix, &rate));
    EXPECT_EQ(rate, kDefaultMixerRate);
    EXPECT_EQ(mix.frames(), std::size_t(10 * kDefaultMixerRate));
    // At 270 degrees only the left side sounds, at 90 only the right.
    const StereoRecording left{mix.left, std::vector<std::int16_t>(mix.frames(), 0)};
    const StereoRecording right{std::vector<std::int16_t>(mix.frames(), 0), mix.right};
    struct Song {
        const StereoRecording* side;
        std::uint64_t firstMs;
        std::uint64_t beatMs;
    };
    const Song songs[] = {{&left, 0, 70}, {&right, 13, 45}};
    for (const Song& song : songs) {
        std::vector<std::size_t> expected;
        for (std::uint64_t ms = song.firstMs; noteFrame(ms) < mix.frames(); ms += song.beatMs) {
            expected.push_back(noteFrame(ms));
        }
        EXPECT_EQ(onsetFrames(*song.side, 100), expected) << "beat " << song.beatMs;
    }
}

TEST(RenderTest, OneSeedRendersTheSameFileTwoSeedsDiffer) {
    TempDir dir;
    writeClick(dir, "click.wav");
    // Random rests and a random choice: the take depends on the seed only.
    dir.write("playlist.txt",
              "a = (_main = (c, 20to90); _param = (_infinite, 30, 20); c = \"click.wav\";);\n"
              "b = (_main = (p, 10to40); _param = (_infinite, 300, 80); c = \"click.wav\";\n"
              "     p = (c : 50 = 1 : 1););\n");
    const char* takes[][2] = {{"one.wav", "7"}, {"again.wav", "7"}, {"other.wav", "8"}};
    for (const auto& take : takes) {
        ProgramRunner program(dir.path());
        ASSERT_EQ(program.runToEnd({"--render", take[0], "--length", "5s", "--seed", take[1]}), 0)
            << program.errorOutput();
        EXPECT_EQ(program.errorOutput(), "");
    }
    const std::string one = fileBytes(dir.file("one.wav"));
    EXPECT_GT(one.size(), std::size_t(5 * kDefaultMixerRate * 4));
    EXPECT_TRUE(one == fileBytes(dir.file("again.wav")));
    EXPECT_FALSE(one == fileBytes(dir.file("other.wav")));

    // Without --seed the seed taken from the clock is printed, and renders the take again.
    ProgramRunner clockSeeded(dir.path());
    ASSERT_EQ(clockSeeded.runToEnd({"--render", "clock.wav", "--length", "5s"}), 0);
    const std::string said = clockSeeded.errorOutput();
    const std::string prefix = "quellvar: rendering with seed ";
    ASSERT_EQ(said.rfind(prefix, 0), 0u) << said;
    const std::string seed =
        said.substr(prefix.size(), said.find(' ', prefix.size()) - prefix.size());
    EXPECT_EQ(said, prefix + seed + " (--seed " + seed + " renders this take again)\n");
    ProgramRunner again(dir.path());
    ASSERT_EQ(again.runToEnd({"--render", "repeat.wav", "--length", "5s", "--seed", seed}), 0);
    EXPECT_TRUE(fileBytes(dir.file("clock.wav")) == fileBytes(dir.file("repeat.wav")));
}

TEST(RenderTest, AFiniteSceneEndsByItselfAfterItsLastSoundWithTheLinesOfALiveRun) {
    struct Case {
        int clickFrames;
        std::size_t frames;  // the render's length
    };
    const Case cases[] = {
        // Two passes of 300 ms: the song is done when its last rest ends, at 600 ms, long after
        // its last click rang out; the render ends with the buffer in which that happened.
        {2205, bufferFrameAtOrAfter(600) + kBuffer},
        // A click of a second, started again at 300 ms, outlasts the song: the render goes on
        // until it has rung out.
        {kDefaultMixerRate, (noteFrame(300) + kDefaultMixerRate + kBuffer - 1) / kBuffer * kBuffer},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeClick(dir, "click.wav", c.clickFrames);
        dir.write("playlist.txt",
                  "a = (_main = (c, 300); _param = (2, 0, 0); c = \"click.wav\";);\n");
        ProgramRunner program(dir.path());
        ASSERT_EQ(program.runToEnd({"--render", "out.wav"}), 0) << program.errorOutput();

        std::vector<std::string> expected = startLines();
        expected.push_back("playing 2 time(s) of \"a\"");
        expected.push_back("a done");
        const std::vector<std::string> shutdown = shutdownLines(0);
        expected.insert(expected.end(), shutdown.begin(), shutdown.end());
        EXPECT_EQ(program.lines(), expected);

        StereoRecording mix;
        ASSERT_TRUE(readStereoFile(dir.file("out.wav"), &mix));
        EXPECT_EQ(onsetFrames(mix, 100).front(), noteFrame(0)) << c.clickFrames;
        EXPECT_EQ(mix.frames(), c.frames) << c.clickFrames;
    }
}

TEST(RenderTest, AnEndlessSceneWithoutALengthIsRefused) {
    TempDir dir;
    writeClick(dir, "click.wav");
    dir.write("playlist.txt",
              "a = (_main = (c, 300); _param = (2, 0, 0); c = \"click.wav\";);\n"
              "forever = (_main = (c, 300); _param = (_infinite, 0, 0); c = \"click.wav\";);\n");
    ProgramRunner program(dir.path());
    EXPECT_EQ(program.runToEnd({"--render", "out.wav"}), 2);
    EXPECT_NE(program.errorOutput().find("\"forever\" plays endlessly"), std::string::npos)
        << program.errorOutput();
    EXPECT_NE(program.errorOutput().find("--length"), std::string::npos);
    EXPECT_EQ(fileSize(dir.file("out.wav")), -1);
    EXPECT_EQ(program.lines().back(), "quellvar is terminated");
}

// An hour that a signal cuts short: once the file has grown, one signal shuts down in order and
// two end the program at once; either way the file is a valid, shorter WAV.
TEST(RenderTest, ARenderInterruptedBySignalsLeavesAValidShorterFile) {
    TempDir dir;
    writeClick(dir, "click.wav");
    dir.write("playlist.txt",
              "a = (_main = (c, 30); _param = (_infinite, 0, 0); c = \"click.wav\";);\n");
    for (int signals : {1, 2}) {
        SCOPED_TRACE(std::to_string(signals) + " signal(s)");
        const std::string name = "cut" + std::to_string(signals) + ".wav";
        ProgramRunner program(dir.path());
        ASSERT_TRUE(program.start({"--render", name, "--length", "1h"}));
        const auto bound = std::chrono::steady_clock::now() + kLineBound;
        while (fileSize(dir.file(name)) < 1000000 && std::chrono::steady_clock::now() < bound) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GE(fileSize(dir.file(name)), 1000000);
        for (int i = 0; i < signals; ++i) program.sendSignal(SIGINT);
        const int status = program.waitForExit();
        if (signals == 1) {
            EXPECT_EQ(status, 0) << program.errorOutput();
            EXPECT_EQ(program.lines().back(), "quellvar is terminated");
        } else {
            // The second signal may land once the orderly shutdown is already over.
            EXPECT_TRUE(status == 128 + SIGINT || status == 0) << status;
        }
        StereoRecording mix;
        ASSERT_TRUE(readStereoFile(dir.file(name), &mix));
        EXPECT_GE(mix.frames() * 4, std::size_t(1000000 - wavDataOffset(dir.file(name))));
        EXPECT_LT(mix.frames(), std::size_t(3600) * kDefaultMixerRate);
        // A plain WAV file, whose header counts every frame in it.
        EXPECT_EQ(fileBytes(dir.file(name)).substr(0, 4), "RIFF");
        EXPECT_EQ(fileSize(dir.file(name)), wavDataOffset(dir.file(name)) + long(mix.frames() * 4));
    }
}

TEST(RenderTest, ALengthThatCannotBeReadAndOptionsThatCannotGoTogetherAreUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string lengths = "expected a length such as 90, 90s, 10m, 1h30m or 250ms";
    const Case cases[] = {
        {{"--render", "out.wav", "--length", ""}, "invalid --length '': " + lengths},
        {{"--render", "out.wav", "--length", "ten"}, "invalid --length 'ten': " + lengths},
        {{"--render", "out.wav", "--length", "5x"}, "invalid --length '5x': " + lengths},
        {{"--render", "out.wav", "--length", "0"}, "invalid --length '0': " + lengths},
        {{"--render", "out.wav", "--length=-1s"}, "invalid --length '-1s': " + lengths},
        {{"--length", "10s"}, "option '--length' needs '--render' or '--report'"},
        {{"--render", "a.wav", "--record", "b.wav"}, "option '--render' cannot go with '--record'"},
        {{"--check", "--render", "a.wav"}, "option '--render' cannot go with '--check'"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ProgramRunner program(dir.path());
        EXPECT_EQ(program.runToEnd(c.args), 2) << c.err;
        EXPECT_EQ(program.errorOutput(), "quellvar: " + c.err + "; try --help\n");
        EXPECT_TRUE(program.lines().empty()) << c.err;
    }
}

// The clicks of a scene whose three songs sound at their own places, one after another: the left
// and right peak of each.
struct Heard {
    int left;
    int right;
};
std::vector<Heard> clicksHeard(const StereoRecording& mix) {
    std::vector<Heard> heard;
    for (std::size_t onset : onsetFrames(mix, 1000)) {
        heard.push_back(
            Heard{peak(mix.left, onset, onset + 400), peak(mix.right, onset, onset + 400)});
    }
    return heard;
}

const char* kPlacedScene =
    "a = (_main = (c, 300); _param = (2, 90, 0); c = \"click.wav\";);\n"
    "b = (_main = (100, c, 200); _param = (2, 200, 120); c = \"click.wav\";);\n"
    "c = (_main = (200, c, 100); _param = (2, 315, 250); c = \"click.wav\";);\n";

// --record writes what a live run mixed: a run of the disk driver's own recording of the same run,
// starting on a buffer, holding every click; and the render places and attenuates each click as
// the live run did, to the sample (the one mixer does it in both).
TEST(RenderTest, ARecordingHoldsTheLiveMixAndTheRenderSoundsTheSame) {
    TempDir dir;
    writeClick(dir, "click.wav");
    dir.write("playlist.txt", kPlacedScene);
    // The classic SDL 1.2's disk driver writes the live mix as it is, at a device's pace. The
    // compatibility layer over SDL 2 converts it to 44100 Hz first and keeps no device's pace, so
    // there the live run plays on the dummy driver and only the take is heard.
    const bool diskHoldsTheMix = !linkedSdlLibrary().isCompatibilityLayer();
    {
        ProgramRunner live(dir.path());
        if (diskHoldsTheMix) {
            live.setEnv("SDL_AUDIODRIVER", "disk");
            live.setEnv("SDL_DISKAUDIOFILE", dir.file("live.raw"));
            live.setEnv("SDL_DISKAUDIODELAY", std::to_string(kRecordingBufferMs));
        }
        ASSERT_EQ(live.runToEnd({"--record", "live.wav"}), 0) << live.errorOutput();
    }
    {
        ProgramRunner render(dir.path());
        ASSERT_EQ(render.runToEnd({"--render", "render.wav"}), 0) << render.errorOutput();
    }
    StereoRecording recorded;
    StereoRecording rendered;
    ASSERT_TRUE(readStereoFile(dir.file("live.wav"), &recorded));
    ASSERT_TRUE(readStereoFile(dir.file("render.wav"), &rendered));
    if (diskHoldsTheMix) {
        StereoRecording raw;
        ASSERT_TRUE(readRawStereo(dir.file("live.raw"), &raw));
        EXPECT_TRUE(containsRun(raw, recorded, kBuffer));
    }

    const std::vector<Heard> live = clicksHeard(recorded);
    const std::vector<Heard> render = clicksHeard(rendered);
    ASSERT_EQ(live.size(), 6u);
    ASSERT_EQ(render.size(), 6u);
    for (std::size_t i = 0; i < live.size(); ++i) {
        EXPECT_NEAR(live[i].left, render[i].left, 1) << "click " << i;
        EXPECT_NEAR(live[i].right, render[i].right, 1) << "click " << i;
    }
    // At 90 degrees, close: the right only.
    EXPECT_EQ(render[0].left, 0);
    EXPECT_GT(render[0].right, 5000);
}

TEST(RenderTest, AFileThatCannotBeWrittenEndsTheRunAsAFailedStart) {
    TempDir dir;
    writeClick(dir, "click.wav");
    dir.write("playlist.txt", "a = (_main = (c, 300); _param = (2, 0, 0); c = \"click.wav\";);\n");
    for (const char* option : {"--render", "--record"}) {
        ProgramRunner program(dir.path());
        EXPECT_EQ(program.runToEnd({option, "missing/out.wav"}), 255) << option;
        EXPECT_NE(program.errorOutput().find("cannot write missing/out.wav"), std::string::npos)
            << program.errorOutput();
        // Found out before any song starts: none is announced.
        for (const std::string& line : program.lines()) {
            EXPECT_NE(line.rfind("playing ", 0), 0u) << option << ": " << line;
        }
    }
}

// A write that fails along the way (here a file size limit, as a full disk does) ends a render at
// once with status 255. A recording stops there and says so at once, while the scene plays on
// until the word, and then ends with 255. Either way the file stays valid, the shutdown runs in
// order, and the reason is said once.
TEST(RenderTest, AWriteThatFailsAlongTheWayEndsTheFileAndTheRunFails) {
    TempDir dir;
    writeClick(dir, "click.wav");
    dir.write("playlist.txt",
              "a = (_main = (c, 100); _param = (_infinite, 0, 0); c = \"click.wav\";);\n");
    constexpr long kLimit = 64 * 1024;  // 0.74 s of the mix
    const std::string said = "quellvar: cannot write out.wav: ";
    for (const bool record : {false, true}) {
        SCOPED_TRACE(record ? "--record" : "--render");
        ProgramRunner program(dir.path());
        rlimit saved = {};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = kLimit;  // the program inherits it
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool started = program.start(
            record ? std::vector<std::string>{"--record", "out.wav"}
                   : std::vector<std::string>{"--render", "out.wav", "--length", "1h"});
        setrlimit(RLIMIT_FSIZE, &saved);
        ASSERT_TRUE(started);
        if (record) {
            const auto bound = std::chrono::steady_clock::now() + kLineBound;
            while (program.errorOutput().find(said) == std::string::npos &&
                   std::chrono::steady_clock::now() < bound) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ASSERT_NE(program.errorOutput().find(said), std::string::npos) << program.errorOutput();
            const std::vector<std::string> playing = program.lines();
            EXPECT_EQ(std::find(playing.begin(), playing.end(), "a done"), playing.end())
                << joinLines(playing);
            program.write("q\n");
        } else {
            program.closeInput();
        }
        EXPECT_EQ(program.waitForExit(), 255) << program.errorOutput();
        const std::string errors = program.errorOutput();
        ASSERT_NE(errors.find(said), std::string::npos) << errors;
        EXPECT_EQ(errors.find(said, errors.find(said) + 1), std::string::npos) << errors;
        const std::vector<std::string> lines = program.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "quellvar is terminated");
        EXPECT_NE(std::find(lines.begin(), lines.end(), "a done"), lines.end()) << joinLines(lines);
        StereoRecording mix;
        ASSERT_TRUE(readStereoFile(dir.file("out.wav"), &mix));
        EXPECT_GT(mix.frames(), 0u);
        EXPECT_EQ(fileSize(dir.file("out.wav")),
                  wavDataOffset(dir.file("out.wav")) + long(mix.frames() * 4));
        EXPECT_LE(fileSize(dir.file("out.wav")), kLimit);
    }
}

}  // namespace
