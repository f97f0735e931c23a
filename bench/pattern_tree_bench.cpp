// Growing pattern trees without sound: the time must grow linearly with the number of items of a
// multi-pattern, with the number of sub-patterns a song names and refers to, and with the number
// of shared nodes the shape check walks.
#include <benchmark/benchmark.h>

#include <string>

#include "patterns/pattern.h"
#include "patterns/song.h"

namespace {

// A multi-pattern of n rests of 0 ms.
void BM_GrowWideMultiPattern(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    std::string text;
    for (int i = 0; i < items; ++i) text += i == 0 ? "0" : ",0";
    for (auto _ : state) {
        // A song needs a sub-pattern, even one its root does not use.
        Song song;
        std::string name = "unused";
        std::string rest = "0";
        song.addSubpatterns(&name, new Pattern(&rest));
        std::string copy = text;
        song.pattern = new Pattern(&copy);
        benchmark::DoNotOptimize(song.growTree());
    }
    state.SetComplexityN(items);
}
BENCHMARK(BM_GrowWideMultiPattern)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

// A song of n sub-patterns, each a rest, whose root refers to every one of them by name, so every
// reference is one search among the song's n names.
void BM_GrowSongOfManySubPatterns(benchmark::State& state) {
    const int subPatterns = static_cast<int>(state.range(0));
    std::string root;
    for (int i = 0; i < subPatterns; ++i) root += (i == 0 ? "p" : ",p") + std::to_string(i);
    for (auto _ : state) {
        Song song;
        for (int i = 0; i < subPatterns; ++i) {
            std::string name = "p" + std::to_string(i);
            std::string text = std::to_string(i % 7);
            song.addSubpatterns(&name, new Pattern(&text));
        }
        std::string rootText = root;
        song.pattern = new Pattern(&rootText);
        benchmark::DoNotOptimize(song.growTree());
    }
    state.SetComplexityN(subPatterns);
}
BENCHMARK(BM_GrowSongOfManySubPatterns)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

// Sub-patterns d0 .. d(n-1), each referring twice to the next: 2^n paths through n shared nodes
// (each level is two wrappers deep, so n stays below half the depth bound).
void BM_CheckSharedLevels(benchmark::State& state) {
    const int levels = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Song song;
        for (int i = 0; i < levels; ++i) {
            std::string name = "d" + std::to_string(i);
            std::string next = i + 1 < levels ? "d" + std::to_string(i + 1) : "0";
            std::string text = next + "," + next;
            song.addSubpatterns(&name, new Pattern(&text));
        }
        std::string rootText = "d0";
        song.pattern = new Pattern(&rootText);
        benchmark::DoNotOptimize(song.growTree());
    }
    state.SetComplexityN(levels);
}
BENCHMARK(BM_CheckSharedLevels)->RangeMultiplier(2)->Range(32, 256)->Complexity();

}  // namespace

BENCHMARK_MAIN();
