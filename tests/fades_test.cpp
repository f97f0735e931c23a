// The level of the mix and its fades, and the formats of a capture, through the real program:
// --gain, --fade-in and --fade-out on a render and on a live recording, what stops a fade, and a
// render written as WAV, FLAC, Wave64 and RF64.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "mixer/mixer_settings.h"
#include "tests/audio_analysis.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

constexpr int kRate = kDefaultMixerRate;
constexpr int kAmplitude = 16000;
// 50 frames to a period at the mixer's rate, so the peak of every period is the same sample.
constexpr double kToneHz = 441;
constexpr std::size_t kPeriod = 50;

// One song of one steady tone, twenty seconds long, again and again.
void writeToneScene(const TempDir& dir) {
    ASSERT_TRUE(writeWav(dir.file("tone.wav"), sineWave(kToneHz, 20000, kAmplitude)));
    dir.write("playlist.txt",
              "a = (_main = (t, 20000); _param = (_infinite, 0, 0); t = \"tone.wav\";);\n");
}

// The curve the guide states for a fade in; a fade out follows it backwards.
double raisedCosine(double x) { return x <= 0 ? 0 : x >= 1 ? 1 : (1 - std::cos(M_PI * x)) / 2; }

// Waits until the file at path has grown to bytes; false after the bound.
bool waitForFileSize(const std::string& path, long bytes) {
    const auto bound = std::chrono::steady_clock::now() + kLineBound;
    while (fileSize(path) < bytes) {
        if (std::chrono::steady_clock::now() > bound) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Renders the tone scene with seed 3 to name with the further arguments; the mix read back.
StereoRecording render(const TempDir& dir, const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), {"--render", name, "--seed", "3"});
    ProgramRunner program(dir.path());
    EXPECT_EQ(program.runToEnd(args), 0) << program.errorOutput();
    StereoRecording mix;
    EXPECT_TRUE(readStereoFile(dir.file(name), &mix)) << name;
    return mix;
}

// The peak of the period from frame on, over the steady tone's: the level the mix is heard at.
double levelAt(const StereoRecording& mix, std::size_t frame, double steadyPeak) {
    return peak(mix.left, frame, frame + kPeriod) / steadyPeak;
}

// A render with a fade or a gain is the plain render, sample by sample, at the level the option
// gives each frame: within 1 % of full level along a fade, within 1 LSB under a gain, and to the
// bit where the level is whole. A fade out ends the take in silence.
TEST(FadesTest, ARenderIsThePlainRenderAtTheLevelTheOptionsGive) {
    TempDir dir;
    writeToneScene(dir);
    const StereoRecording plain = render(dir, "plain.wav", {"--length", "10s"});
    ASSERT_EQ(plain.frames(), std::size_t(10 * kRate));
    const double fade = 2.0 * kRate;
    const double fadeOutStart = double(plain.frames()) - fade;
    struct Case {
        std::vector<std::string> args;
        double (*level)(double frame, double fade, double fadeOutStart);
        int tolerance;  // in LSB
    };
    const Case cases[] = {
        {{"--gain", "0"}, [](double, double, double) { return 1.0; }, 0},
        {{"--gain", "-6dB"}, [](double, double, double) { return std::pow(10.0, -6.0 / 20); }, 1},
        {{"--gain", "+3"}, [](double, double, double) { return std::pow(10.0, 3.0 / 20); }, 1},
        {{"--fade-in", "2s"},
         [](double f, double d, double) { return raisedCosine(f / d); },
         int(0.01 * kAmplitude)},
        {{"--fade-out", "2s"},
         [](double f, double d, double s) { return raisedCosine(1 - (f - s + 1) / d); },
         int(0.01 * kAmplitude)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--length", "10s"});
        const StereoRecording mix = render(dir, "leveled.wav", args);
        ASSERT_EQ(mix.frames(), plain.frames());
        int worst = 0;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < mix.frames(); ++i) {
            const double level = c.level(double(i), fade, fadeOutStart);
            const double wanted = std::max(-32768.0, std::min(32767.0, plain.left[i] * level));
            worst = std::max(worst, int(std::ceil(std::abs(mix.left[i] - wanted))));
            if (level == 1 && (mix.left[i] != plain.left[i] || mix.right[i] != plain.right[i])) {
                ++differing;
            }
        }
        EXPECT_LE(worst, c.tolerance);
        EXPECT_EQ(differing, 0u) << "samples at whole level differ from the plain render";
    }
    // The fade out's last frame is silent, and so is all of its last millisecond.
    const StereoRecording faded = render(dir, "faded.wav", {"--fade-out", "2s", "--length", "10s"});
    ASSERT_EQ(faded.frames(), plain.frames());
    EXPECT_EQ(endOfSound(faded.left), endOfSound(faded.right));
    EXPECT_LE(endOfSound(faded.left), faded.frames() - framesIn(1));
    EXPECT_GT(endOfSound(faded.left), faded.frames() - framesIn(100));
}

// A render stopped early fades out like a live run, and the file ends within a buffer of the
// fade's silent end.
TEST(FadesTest, ARenderStoppedEarlyEndsWithItsFade) {
    TempDir dir;
    writeToneScene(dir);
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start({"--render", "cut.wav", "--length", "1h", "--fade-out", "1s"}));
    ASSERT_TRUE(waitForFileSize(dir.file("cut.wav"), 10 * kRate * 4));
    program.write("q\n");
    EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
    EXPECT_EQ(program.lines().back(), "quellvar is terminated");
    StereoRecording mix;
    ASSERT_TRUE(readStereoFile(dir.file("cut.wav"), &mix));
    ASSERT_GT(mix.frames(), std::size_t(10 * kRate));
    EXPECT_LT(mix.frames(), std::size_t(3600 * kRate));
    const std::size_t end = endOfSound(mix.left);
    // The fade's last 5 ms round to silence already.
    EXPECT_LE(mix.frames() - end, std::size_t(kMixerBufferFrames) + framesIn(5));
    const double steady = peak(mix.left, kRate, 2 * kRate);
    EXPECT_GT(levelAt(mix, end - std::size_t(kRate) - 2 * kPeriod, steady), 0.99);
    EXPECT_NEAR(levelAt(mix, end - std::size_t(kRate) / 2 - kPeriod / 2, steady), 0.5, 0.01);
}

// A seeded render is the same bytes run to run in every format, and the same samples as its WAV.
TEST(FadesTest, EveryFormatHoldsTheSameRenderByteForByteRunToRun) {
    TempDir dir;
    writeToneScene(dir);
    const StereoRecording wav = render(dir, "take.wav", {"--length", "3s", "--fade-in", "1s"});
    ASSERT_EQ(wav.frames(), std::size_t(3 * kRate));
    for (const char* extension : {"wav", "flac", "w64", "rf64", "FLAC"}) {
        SCOPED_TRACE(extension);
        const std::string one = std::string("one.") + extension;
        const std::string again = std::string("again.") + extension;
        const StereoRecording mix = render(dir, one, {"--length", "3s", "--fade-in", "1s"});
        render(dir, again, {"--length", "3s", "--fade-in", "1s"});
        EXPECT_TRUE(mix.left == wav.left && mix.right == wav.right);
        const std::string bytes = fileBytes(dir.file(one));
        EXPECT_FALSE(bytes.empty());
        EXPECT_TRUE(bytes == fileBytes(dir.file(again)));
    }
    // Lossless and about half the size, or less, for a tone.
    EXPECT_LT(fileSize(dir.file("one.flac")), fileSize(dir.file("one.wav")) / 2);
}

// What a live recording holds from a stop request on: the scene plays on while the mix falls to
// silence on the curve, then the usual shutdown runs. Here the stop is "q", the end of input or
// SIGTERM.
TEST(FadesTest, AStopFadesTheLiveMixOutThenShutsDownAsUsual) {
    enum Stop { kWord, kEndOfInput, kSignal };
    for (const Stop stop : {kWord, kEndOfInput, kSignal}) {
        SCOPED_TRACE(stop == kWord ? "q" : stop == kEndOfInput ? "end of input" : "SIGTERM");
        TempDir dir;
        writeToneScene(dir);
        // The players of a scene that ends by itself finish after the end of input; this one's
        // only song ends then too, since its one pass is shorter than the tone.
        if (stop == kEndOfInput) {
            dir.write("playlist.txt",
                      "a = (_main = (t, 2000); _param = (1, 0, 0); t = \"tone.wav\";);\n");
        }
        ProgramRunner program(dir.path());
        ASSERT_TRUE(program.start({"--record", "live.wav", "--fade-out", "1s"}));
        // Two seconds of the tone, well past its onset.
        ASSERT_TRUE(waitForFileSize(dir.file("live.wav"), 2 * kRate * 4));
        if (stop == kWord) program.write("q\n");
        if (stop == kEndOfInput) program.closeInput();
        if (stop == kSignal) program.sendSignal(SIGTERM);
        EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
        EXPECT_EQ(program.errorOutput(), "");
        const std::vector<std::string> lines = program.lines();
        std::vector<std::string> tail = shutdownLines(1);
        if (stop == kEndOfInput) {
            expectRunLines(lines, {"playing 1 time(s) of \"a\"", "a done"}, tail);
        } else {
            tail.insert(tail.begin() + 1, "a done");
            expectRunLines(lines, {"playing infinite time(s) of \"a\""}, tail);
        }

        StereoRecording mix;
        ASSERT_TRUE(readStereoFile(dir.file("live.wav"), &mix));
        const std::size_t onset = firstNonSilentFrame(mix);
        ASSERT_LT(onset + std::size_t(kRate), mix.frames());
        const double steady = peak(mix.left, onset + kPeriod, onset + std::size_t(kRate));
        ASSERT_GT(steady, 0.9 * kAmplitude);
        // Half way down the curve stands half a fade after its start.
        std::size_t half = onset + kPeriod;
        while (half < mix.frames() && levelAt(mix, half, steady) > 0.5) ++half;
        ASSERT_LT(half, mix.frames());
        const double fade = kRate;
        const double start = double(half + kPeriod / 2) - fade / 2;
        double worst = 0;
        for (std::size_t frame = onset + kPeriod; frame + kPeriod <= mix.frames();
             frame += kPeriod) {
            const double middle = double(frame) + double(kPeriod) / 2;
            const double wanted = raisedCosine(1 - (middle - start) / fade);
            worst = std::max(worst, std::abs(levelAt(mix, frame, steady) - wanted));
        }
        EXPECT_LE(worst, 0.01);
        // Past the fade, nothing but silence.
        EXPECT_LE(double(endOfSound(mix.left)), start + fade);
        EXPECT_LE(double(endOfSound(mix.right)), start + fade);
    }
}

// A second stop request during the fade, a word or a signal, stops at once: the file ends loud,
// long before a ten-minute fade could, and the shutdown is the usual one.
TEST(FadesTest, ASecondStopDuringTheFadeStopsAtOnce) {
    struct Case {
        const char* name;
        std::string first;  // words, or empty for SIGTERM
        std::string second;
    };
    const Case cases[] = {
        {"q, q", "q\n", "q\n"},
        {"q q in one line", "q q\n", ""},
        {"SIGTERM, SIGTERM", "", ""},
        {"q, SIGINT", "q\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeToneScene(dir);
        ProgramRunner program(dir.path());
        ASSERT_TRUE(program.start({"--record", "live.wav", "--fade-out", "10m"}));
        ASSERT_TRUE(waitForFileSize(dir.file("live.wav"), kRate * 4));
        if (c.first.empty()) {
            program.sendSignal(SIGTERM);
        } else {
            program.write(c.first);
        }
        if (std::string(c.name) != "q q in one line") {
            // The fade is on, and the scene plays on through it.
            ASSERT_TRUE(waitForFileSize(dir.file("live.wav"), 2 * kRate * 4));
            EXPECT_TRUE(program.running());
            if (!c.second.empty()) {
                program.write(c.second);
            } else {
                program.sendSignal(c.first.empty() ? SIGTERM : SIGINT);
            }
        }
        EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
        std::vector<std::string> tail = shutdownLines(1);
        tail.insert(tail.begin() + 1, "a done");
        expectRunLines(program.lines(), {"playing infinite time(s) of \"a\""}, tail);

        StereoRecording mix;
        ASSERT_TRUE(readStereoFile(dir.file("live.wav"), &mix));
        ASSERT_GT(mix.frames(), std::size_t(kRate));
        EXPECT_LT(mix.frames(), std::size_t(10 * 60 * kRate));
        const double steady = peak(mix.left, mix.frames() / 4, mix.frames() / 4 + kPeriod * 20);
        EXPECT_GT(levelAt(mix, mix.frames() - kPeriod * 2, steady), 0.5);
    }
}

TEST(FadesTest, ValuesThatCannotBeReadAreUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string lengths = "expected a length such as 5, 5s, 1m, 1m30s or 500ms";
    const std::string levels = "expected a level in dB from -96 to +24, such as -6, +3 or -6dB";
    const std::string files = "expected a file name ending in .wav, .flac, .w64, .rf64 or .raw";
    const std::string streams =
        "expected a named pipe or a file name ending in .wav, .flac, .w64, "
        ".rf64 or .raw";
    const Case cases[] = {
        {{"--fade-in", "0"}, "invalid --fade-in '0': " + lengths},
        {{"--fade-in", "soon"}, "invalid --fade-in 'soon': " + lengths},
        {{"--fade-out", "-2s"}, "invalid --fade-out '-2s': " + lengths},
        {{"--fade-out", ""}, "invalid --fade-out '': " + lengths},
        {{"--gain", "loud"}, "invalid --gain 'loud': " + levels},
        {{"--gain", "-6 dB"}, "invalid --gain '-6 dB': " + levels},
        {{"--gain", "25"}, "invalid --gain '25': " + levels},
        {{"--gain", "-97dB"}, "invalid --gain '-97dB': " + levels},
        {{"--gain", "dB"}, "invalid --gain 'dB': " + levels},
        {{"--gain", "+-3"}, "invalid --gain '+-3': " + levels},
        {{"--render", "take.mp3"}, "invalid --render 'take.mp3': " + files},
        {{"--record", "take"}, "invalid --record 'take': " + streams},
        {{"--record", ""}, "invalid --record '': " + streams},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ProgramRunner program(dir.path());
        EXPECT_EQ(program.runToEnd(c.args), 2) << c.err;
        EXPECT_EQ(program.errorOutput(), "quellvar: " + c.err + "; try --help\n");
        EXPECT_TRUE(program.lines().empty()) << c.err;
    }
}

}  // namespace
