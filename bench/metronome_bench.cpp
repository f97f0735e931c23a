// A metronome song, a short click and a 50 ms rest played in a loop, through the real mixer (SDL's
// dummy driver), measured on the stream: the onsets are found in the mixed output (after the mix),
// and each one's error is its distance from the song's grid in the stream, beat k at a common base
// plus the frames of k rests. The beat is longer than two buffers, so that clicks rounded to the
// buffers still have an onset each. Two ways of keeping time are compared over the same number of
// beats:
//   Wall:     rests wait until the song's logical time on the monotonic clock, and each click
//             starts at the next mixer buffer, so onsets are rounded to the 512-frame grid and
//             follow the wall clock rather than the device;
//   Stream:   the play clock of this system, the output stream itself: rests wait until the
//             stream reaches their deadline, and each click starts on its frame.
// Counters, in ms of the stream: mean_err_ms, sd_err_ms and worst_err_ms, the onsets' error
// against the grid (its base the median offset); fit_sd_ms and fit_worst_ms, their scatter about
// the best straight line, which leaves out a steady drift between the wall clock and the device;
// drift_ppm, that line's rate against the grid; missed, beats with no onset; late, starts the
// stream scheduler found too late for their frame.
//
//   metronome_bench [--seconds=N] [benchmark flags]   (N seconds of beats, default 60)
#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_mixer.h"
#include "mixer/mixer_clock.h"
#include "mixer/mixer_engine.h"
#include "mixer/stream_clock.h"
#include "patterns/note.h"
#include "patterns/play_clock.h"
#include "patterns/rest.h"
#include "patterns/song_time.h"
#include "patterns/stream_play_clock.h"
#include "tests/wav_writer.h"

namespace {

constexpr std::uint32_t kBeatMs = 50;
constexpr int kClickFrames = 44;  // 2 ms of a constant level: its first frame is its onset
int runSeconds = 60;
// One note for every run: the bank keeps a freed chunk's entry, so a file is loaded once per
// process and its note lives as long as any run may play it.
Note* click = nullptr;

// Onsets in the mix, found by the post-mix hook: the stream frames where sound follows silence.
std::vector<std::int64_t> onsets;
bool silentBefore = true;

void findOnsets(void*, Uint8* stream, int bytes) {
    const std::int16_t* samples = reinterpret_cast<const std::int16_t*>(stream);
    const int frames = bytes / 4;
    const std::int64_t first = mixerClock().mixedFrames() - frames;  // counted before this hook
    for (int f = 0; f < frames; ++f) {
        const bool silent = samples[2 * f] == 0 && samples[2 * f + 1] == 0;
        if (!silent && silentBefore) onsets.push_back(first + f);
        silentBefore = silent;
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void report(benchmark::State& state, int beats, std::int64_t late) {
    const int rate = mixerClock().rate();
    const std::size_t n = onsets.size();
    std::vector<double> grid(n), offsets(n);
    for (std::size_t k = 0; k < n; ++k) {
        grid[k] = double(framesInMillis(k * kBeatMs, rate));
        offsets[k] = double(onsets[k]) - grid[k];
    }
    const double base = median(offsets);
    double sum = 0, squares = 0, worst = 0;
    for (double offset : offsets) {
        const double error = offset - base;
        sum += error;
        squares += error * error;
        worst = std::max(worst, std::fabs(error));
    }
    // The least-squares line through the onsets against the grid.
    double meanGrid = 0, meanOnset = 0;
    for (std::size_t k = 0; k < n; ++k) {
        meanGrid += grid[k] / double(n);
        meanOnset += double(onsets[k]) / double(n);
    }
    double covariance = 0, variance = 0;
    for (std::size_t k = 0; k < n; ++k) {
        covariance += (grid[k] - meanGrid) * (double(onsets[k]) - meanOnset);
        variance += (grid[k] - meanGrid) * (grid[k] - meanGrid);
    }
    const double slope = variance > 0 ? covariance / variance : 1;
    double fitSquares = 0, fitWorst = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double residual = double(onsets[k]) - (meanOnset + slope * (grid[k] - meanGrid));
        fitSquares += residual * residual;
        fitWorst = std::max(fitWorst, std::fabs(residual));
    }
    const double msPerFrame = 1000.0 / rate;
    const double count = n > 0 ? double(n) : 1;
    state.counters["mean_err_ms"] = sum / count * msPerFrame;
    state.counters["sd_err_ms"] = std::sqrt(squares / count) * msPerFrame;
    state.counters["worst_err_ms"] = worst * msPerFrame;
    state.counters["fit_sd_ms"] = std::sqrt(fitSquares / count) * msPerFrame;
    state.counters["fit_worst_ms"] = fitWorst * msPerFrame;
    state.counters["drift_ppm"] = (slope - 1) * 1e6;
    state.counters["beats"] = beats;
    state.counters["missed"] = double(beats) - double(n);
    state.counters["late"] = double(late);
}

enum class Timing { kWall, kStream };

template <Timing timing>
void BM_Metronome(benchmark::State& state) {
    std::string restText = std::to_string(kBeatMs);
    Rest rest(&restText);
    rest.growTree();
    const int beats = runSeconds * 1000 / int(kBeatMs);
    std::int64_t late = 0;
    for (auto _ : state) {
        usePlayClock(timing == Timing::kStream ? &streamPlayClock() : &livePlayClock());
        SDL_LockAudio();
        onsets.clear();
        silentBefore = true;
        Mix_SetPostMix(findOnsets, nullptr);
        SDL_UnlockAudio();
        const std::int64_t lateBefore = lateStarts();
        startSongTime(0, nullptr);
        for (int beat = 0; beat < beats; ++beat) {
            click->play();
            rest.play();
        }
        SDL_Delay(100);  // the last clicks reach the mix
        SDL_LockAudio();
        Mix_SetPostMix(nullptr, nullptr);
        SDL_UnlockAudio();
        late = lateStarts() - lateBefore;
        usePlayClock(nullptr);
    }
    report(state, beats, late);
    Mix_HaltChannel(-1);
}

BENCHMARK_TEMPLATE(BM_Metronome, Timing::kWall)
    ->Name("Metronome/Wall")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Metronome, Timing::kStream)
    ->Name("Metronome/Stream")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Takes --seconds=N out of the arguments before the benchmark library sees them.
void readSeconds(int* argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0) {
            runSeconds = std::atoi(argv[i] + 10);
            if (runSeconds < 1) runSeconds = 1;
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
}

}  // namespace

int main(int argc, char** argv) {
    readSeconds(&argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!openBenchMixer()) return 1;
    if (!startMixerEngine()) {
        std::fprintf(stderr, "the mixer's clock does not run: %s\n", SDL_GetError());
        return 1;
    }

    std::string dir =
        (std::filesystem::temp_directory_path() / "quellvar-metronome-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) return 1;
    const std::string clickPath = dir + "/click.wav";
    std::string noteText = "\"" + clickPath + "\"";
    click = new Note(&noteText);
    WavData level;
    level.samples.assign(kClickFrames, 12000);
    if (!writeWav(clickPath, level) || !click->growTree()) return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete click;

    Mix_AllocateChannels(0);
    Mix_CloseAudio();
    SDL_Quit();
    std::filesystem::remove_all(dir);
    return 0;
}
