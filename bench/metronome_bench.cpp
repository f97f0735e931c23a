// A metronome song, a short click and a 10 ms rest played in a loop, through the real mixer (SDL's
// dummy driver): how late each click starts against its nominal time, beat k at the first click
// plus k times 10 ms. Two ways of resting are compared over the same number of beats:
//   Relative: each slice sleeps its full length with SDL_Delay, as rests once did, so every
//             oversleep and the time spent starting the click add up;
//   Logical:  the rests of this system, which wait until the song's logical time.
// Counters: drift_ms, the lateness of the last beat; jitter_ms, the standard deviation of the
// intervals between clicks from 10 ms; max_late_ms; missed, the beats whose click did not start.
//
//   metronome_bench [--seconds=N] [benchmark flags]   (N seconds of beats, default 60)
#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "patterns/note.h"
#include "patterns/play_clock.h"
#include "patterns/rest.h"
#include "patterns/song_time.h"
#include "patterns/stop_flag.h"
#include "sound/mixer_settings.h"
#include "sound/simple_sound.h"
#include "tests/wav_writer.h"

namespace {

constexpr std::uint32_t kBeatMs = 10;
int runSeconds = 60;
// One note for both runs: the bank keeps a freed chunk's entry, so a file is loaded once per
// process and its note lives as long as any run may play it.
Note* click = nullptr;

struct Onset {
    int beat;
    std::uint64_t micros;
};
int currentBeat = 0;
std::vector<Onset> onsets;

// The live clock, with each started click's time noted just after its start.
bool startAndRecord(SimpleSound* sound, const NoteStart& start) {
    if (!livePlayClock().startNote(sound, start)) return false;
    onsets.push_back(Onset{currentBeat, livePlayClock().nowMicros()});
    return true;
}

// The rest loop as it was: every slice a relative SDL_Delay of its full length.
void relativeRest(std::uint32_t msec) {
    for (std::uint32_t i = 0; i < msec / 500; ++i) {
        if (stopAllThread) return;
        SDL_Delay(500);
    }
    SDL_Delay(msec % 500);
}

void report(benchmark::State& state, int beats) {
    double sumSquares = 0;
    double maxLate = 0;
    double drift = 0;
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        const double nominal = double(onsets[0].micros) + double(onsets[i].beat) * kBeatMs * 1000;
        const double late = (double(onsets[i].micros) - nominal) / 1000;
        if (late > maxLate) maxLate = late;
        drift = late;
        if (i == 0) continue;
        const double interval = double(onsets[i].micros - onsets[i - 1].micros) / 1000 /
                                double(onsets[i].beat - onsets[i - 1].beat);
        sumSquares += (interval - kBeatMs) * (interval - kBeatMs);
    }
    const double intervals = onsets.size() > 1 ? double(onsets.size() - 1) : 1;
    state.counters["drift_ms"] = drift;
    state.counters["jitter_ms"] = std::sqrt(sumSquares / intervals);
    state.counters["max_late_ms"] = maxLate;
    state.counters["beats"] = beats;
    state.counters["missed"] = double(beats) - double(onsets.size());
}

template <bool logical>
void BM_Metronome(benchmark::State& state) {
    std::string restText = std::to_string(kBeatMs);
    Rest rest(&restText);
    rest.growTree();
    const int beats = runSeconds * 1000 / int(kBeatMs);
    for (auto _ : state) {
        onsets.clear();
        PlayClock recording = livePlayClock();
        recording.startNote = startAndRecord;
        setPlayClock(recording);
        if (logical) startSongTime(0, nullptr);
        for (currentBeat = 0; currentBeat < beats; ++currentBeat) {
            click->play();
            if (logical) {
                rest.play();
            } else {
                relativeRest(kBeatMs);
            }
        }
        setPlayClock(livePlayClock());
    }
    report(state, beats);
    Mix_HaltChannel(-1);
}

BENCHMARK_TEMPLATE(BM_Metronome, false)
    ->Name("Metronome/Relative")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Metronome, true)
    ->Name("Metronome/Logical")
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
    if (SDL_Init(SDL_INIT_AUDIO) == -1 ||
        Mix_OpenAudio(kDefaultMixerRate, kMixerFormat, kMixerOutputChannels, kMixerBufferFrames) ==
            -1) {
        std::fprintf(stderr, "cannot open audio: %s\n", SDL_GetError());
        return 1;
    }
    Mix_AllocateChannels(kMixerChannels);

    std::string dir =
        (std::filesystem::temp_directory_path() / "quellvar-metronome-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) return 1;
    const std::string clickPath = dir + "/click.wav";
    std::string noteText = "\"" + clickPath + "\"";
    click = new Note(&noteText);
    if (!writeWav(clickPath, sineWave(1000, 5)) || !click->growTree()) return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete click;

    Mix_AllocateChannels(0);
    Mix_CloseAudio();
    SDL_Quit();
    std::filesystem::remove_all(dir);
    return 0;
}
