// Measuring an hour of mix as a report will: 22050 Hz stereo frames fed to the meters in the
// pieces a capture ring hands its readers, and an hour of a dense scene's notes to the voices and
// silences. The report renders hundreds of times faster than real time, and its meters run on
// the capture's thread beside the file writer, so they must keep well ahead of that:
// "realtime" is the hours of mix measured per hour of this thread's time.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "measure/mix_meters.h"
#include "measure/note_meter.h"

namespace {

constexpr int kRate = 22050;
constexpr std::uint64_t kHour = 3600ull * kRate;
constexpr std::uint64_t kPiece = 4096;  // frames a capture ring hands at a time

// Ten seconds of a scene-like stereo mix: tones that come and go at different levels, a soft
// noise under them, and a few crests held at full scale.
std::vector<short> tenSecondsOfMix() {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 300);
    std::vector<short> frames;
    for (int f = 0; f < 10 * kRate; ++f) {
        const double t = double(f) / kRate;
        const double swell = 0.5 + 0.5 * std::sin(2 * M_PI * 0.3 * t);
        const double tone = 9000 * swell * std::sin(2 * M_PI * 440 * t) +
                            6000 * (1 - swell) * std::sin(2 * M_PI * 660 * t);
        const double crest = (f % kRate) < 40 ? 40000 * std::sin(2 * M_PI * 110 * t) : 0;
        for (double side : {tone + crest, 0.7 * tone - crest}) {
            const double sample = std::clamp(side + noise(random), -32768.0, 32767.0);
            frames.push_back(short(std::lround(sample)));
        }
    }
    return frames;
}

// Feeds meters frames of the mix, looped, in a capture ring's pieces.
void feed(const std::vector<short>& mix, std::uint64_t frames, MixMeters* meters) {
    const std::uint64_t mixFrames = mix.size() / 2;
    for (std::uint64_t fed = 0; fed < frames;) {
        const std::uint64_t at = fed % mixFrames;
        const std::uint64_t count = std::min({kPiece, mixFrames - at, frames - fed});
        meters->add(mix.data() + 2 * at, count);
        fed += count;
    }
}

void BM_MixMetersHourOfStereo(benchmark::State& state) {
    const std::vector<short> mix = tenSecondsOfMix();
    for (auto _ : state) {
        MixMeters meters(kRate, standardChannelWeights(2));
        feed(mix, kHour, &meters);
        benchmark::DoNotOptimize(meters.measurements());
    }
    state.counters["realtime"] =
        benchmark::Counter(double(state.iterations()) * 3600.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixMetersHourOfStereo)->Unit(benchmark::kMillisecond)->Iterations(3);

// The heap the meters hold after one hour and after four: it must not grow with the length
// (a meter keeping every gating block takes some 1.2 MB more an hour).
void BM_MixMetersHeapOverHours(benchmark::State& state) {
    const std::vector<short> mix = tenSecondsOfMix();
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        MixMeters meters(kRate, standardChannelWeights(2));
        feed(mix, kHour, &meters);
        const std::size_t afterOne = mallinfo2().uordblks;
        feed(mix, 3 * kHour, &meters);
        const std::size_t afterFour = mallinfo2().uordblks;
        benchmark::DoNotOptimize(meters.measurements());
        state.counters["heap_1h_kB"] = double(afterOne - before) / 1024;
        state.counters["growth_per_hour_kB"] = (double(afterFour) - double(afterOne)) / 3 / 1024;
    }
}
BENCHMARK(BM_MixMetersHeapOverHours)->Unit(benchmark::kSecond)->Iterations(1);

// The same hour through a meter of the integrated loudness alone, as a song rendered on its own
// is measured.
void BM_IntegratedLoudnessHourOfStereo(benchmark::State& state) {
    const std::vector<short> mix = tenSecondsOfMix();
    const std::uint64_t mixFrames = mix.size() / 2;
    for (auto _ : state) {
        LoudnessMeter meter(kRate, standardChannelWeights(2), 2, LoudnessDetail::kIntegratedOnly);
        for (std::uint64_t fed = 0; fed < kHour;) {
            const std::uint64_t at = fed % mixFrames;
            const std::uint64_t count = std::min({kPiece, mixFrames - at, kHour - fed});
            meter.add(mix.data() + 2 * at, count);
            fed += count;
        }
        benchmark::DoNotOptimize(meter.loudness());
    }
    state.counters["realtime"] =
        benchmark::Counter(double(state.iterations()) * 3600.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IntegratedLoudnessHourOfStereo)->Unit(benchmark::kMillisecond)->Iterations(3);

// Sixteen songs, each a note of half a second to four seconds every second or so, for an hour.
void BM_NoteMeterHourOfNotes(benchmark::State& state) {
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint64_t> length(kRate / 2, 4 * kRate), gap(0, 2 * kRate);
    std::vector<NoteInterval> notes;
    for (int song = 0; song < 16; ++song)
        for (std::uint64_t at = gap(random); at < kHour; at += gap(random))
            notes.push_back({at, length(random), song});
    std::sort(notes.begin(), notes.end(),
              [](const NoteInterval& a, const NoteInterval& b) { return a.start < b.start; });
    for (auto _ : state) {
        NoteMeter meter(16, kPiece);
        for (const NoteInterval& note : notes) meter.add(note);
        meter.finish(kHour);
        benchmark::DoNotOptimize(meter.mostVoices());
    }
    state.counters["notes"] = double(notes.size());
    state.counters["realtime"] =
        benchmark::Counter(double(state.iterations()) * 3600.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NoteMeterHourOfNotes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
