// Cleaning and cutting generated playlists of 1 MB and 10 MB: the time per byte must not grow with
// the size of the text, both for a file of many small songs and for one song with tens of
// thousands of sub-patterns (where recounting parentheses per candidate would be quadratic).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <string>

#include "text/source_map.h"
#include "text/source_text.h"
#include "text/splitting.h"

namespace {

// One sub-pattern assignment as people write them: blanks, a trailing comment, quoted file names
// with blanks in them, nested parentheses, a probability pattern and a random rest.
void appendSubPattern(std::mt19937* random, int index, std::string* text) {
    int sound = static_cast<int>((*random)() % 50);
    int weight = 1 + static_cast<int>((*random)() % 9);
    text->append("    part" + std::to_string(index) + " = ( ( \"sounds/bird call " +
                 std::to_string(sound) + ".wav\" , 250 ) , ( \"sounds/wind\t" +
                 std::to_string(sound + 1) +
                 ".wav\" : \"sounds/drop.wav\" = " + std::to_string(weight) +
                 " : 1 ) , 1000to3000 ) ;  // variation " + std::to_string(index) + "\n");
}

// A whole song statement with subPatterns sub-patterns that its root plays in turn.
void appendSong(std::mt19937* random, int index, int subPatterns, std::string* text) {
    text->append("// Song " + std::to_string(index) + ": a forest scene\n");
    text->append("forest" + std::to_string(index) + " = (\n");
    text->append("    _main = ( part0 , 2000to6000 , ( \"sounds/intro 1.wav\" , 500 ) ) ;\n");
    for (int i = 0; i < subPatterns; ++i) appendSubPattern(random, i, text);
    text->append("    _param = ( _infinite , " + std::to_string(index % 360) +
                 " , 200 ) ;  // endless, turning\n) ;\n\n");
}

// A playlist of about size bytes made of songs with subPatterns sub-patterns each; with
// subPatterns 0 the whole text is one song that grows until the size is reached.
std::string makePlaylist(std::size_t size, int subPatterns) {
    std::mt19937 random(12345);
    std::string text;
    text.reserve(size + 4096);
    if (subPatterns > 0) {
        for (int song = 0; text.size() < size; ++song)
            appendSong(&random, song, subPatterns, &text);
        return text;
    }
    text.append("// One long scene\nforest = (\n    _main = ( part0 , 2000to6000 ) ;\n");
    for (int i = 0; text.size() < size; ++i) appendSubPattern(&random, i, &text);
    text.append("    _param = ( 3 , 90 , 200 ) ;\n) ;\n");
    return text;
}

// What start-up and the playlist reader do with the text: remove comments and line feeds, then
// blanks outside quotes, then cut statements at ";" and each at "=".
void BM_CleanAndCut(benchmark::State& state) {
    const std::string playlist =
        makePlaylist(static_cast<std::size_t>(state.range(0)), static_cast<int>(state.range(1)));
    std::size_t statements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string text = playlist;
        state.ResumeTiming();
        cleanPlaylistText(&text);
        PieceLists cut;
        devideDevided(&text, ";", "=", &cut);
        statements = cut.size();
        benchmark::DoNotOptimize(cut);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * playlist.size()));
    state.counters["statements"] = static_cast<double>(statements);
}

// Mapping the cleaning, which start-up does only when it has diagnostics to place.
void BM_MapCleaning(benchmark::State& state) {
    const std::string playlist = makePlaylist(static_cast<std::size_t>(state.range(0)), 8);
    for (auto _ : state) {
        SourceMap map = mapPlaylistCleaning(playlist);
        benchmark::DoNotOptimize(map);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * playlist.size()));
}

// Each step of BM_CleanAndCut alone, on the text as that step receives it.
enum Step { kEraseComment, kEraseSpace, kDevideDevided };

void BM_Step(benchmark::State& state) {
    const Step step = static_cast<Step>(state.range(1));
    std::string input = makePlaylist(static_cast<std::size_t>(state.range(0)), 8);
    if (step != kEraseComment) eraseComment(&input);
    if (step == kDevideDevided) eraseSpace(&input);
    for (auto _ : state) {
        if (step == kDevideDevided) {
            PieceLists cut;
            devideDevided(&input, ";", "=", &cut);
            benchmark::DoNotOptimize(cut);
            continue;
        }
        state.PauseTiming();
        std::string text = input;
        state.ResumeTiming();
        if (step == kEraseComment) eraseComment(&text);
        if (step == kEraseSpace) eraseSpace(&text);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

// The song body level alone: one body with every sub-pattern in it, cut at ";" with parentheses
// respected, after the cleaning steps.
void BM_CutSongBody(benchmark::State& state) {
    std::string body = makePlaylist(static_cast<std::size_t>(state.range(0)), 0);
    cleanPlaylistText(&body);
    Pieces statement;
    devideStringByStringEx(&body, ";", &statement, true);
    body = statement.front().substr(statement.front().find('=') + 1);
    pealParenthesis(&body);
    std::size_t parts = 0;
    for (auto _ : state) {
        Pieces assignments;
        devideStringByStringEx(&body, ";", &assignments, true);
        parts = assignments.size();
        benchmark::DoNotOptimize(assignments);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
    state.counters["assignments"] = static_cast<double>(parts);
}

// The multi-character rule of eraseString on the text where each deletion uncovers a new
// occurrence further left: "a...ab" with target "ab" leaves "b".
void BM_EraseStringCascade(benchmark::State& state) {
    const std::string input = std::string(static_cast<std::size_t>(state.range(0)) - 1, 'a') + "b";
    for (auto _ : state) {
        state.PauseTiming();
        std::string text = input;
        state.ResumeTiming();
        eraseString(&text, "ab");
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

constexpr int64_t kOneMegabyte = 1 << 20;

BENCHMARK(BM_CleanAndCut)
    ->ArgNames({"bytes", "subPatterns"})
    ->Args({kOneMegabyte, 8})
    ->Args({10 * kOneMegabyte, 8})
    ->Args({kOneMegabyte, 0})
    ->Args({10 * kOneMegabyte, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapCleaning)->Arg(kOneMegabyte)->Arg(10 * kOneMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step)
    ->ArgNames({"bytes", "step"})
    ->ArgsProduct({{kOneMegabyte, 10 * kOneMegabyte}, {kEraseComment, kEraseSpace, kDevideDevided}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutSongBody)->Arg(kOneMegabyte)->Arg(10 * kOneMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EraseStringCascade)
    ->Arg(kOneMegabyte)
    ->Arg(10 * kOneMegabyte)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
