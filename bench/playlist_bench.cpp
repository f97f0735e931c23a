// Reading a large playlist: cleaning the text, turning it into grown songs and deleting them again.
// The time must grow linearly with the size of the file, both with more songs and with longer
// songs. The mixer runs on SDL's dummy driver; the few sound files are written to a temporary
// directory that becomes the working directory.
#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <list>
#include <string>

#include "bench/bench_mixer.h"
#include "patterns/song.h"
#include "playlist/song_statements.h"
#include "tests/wav_writer.h"
#include "text/diagnostics.h"
#include "text/source_text.h"

namespace {

namespace fs = std::filesystem;

const char* const kSoundFiles[] = {"a.wav", "b.wav", "c.wav", "d.wav"};

// A playlist as someone would write it (comments, line breaks, indentation) of the given number
// of songs, each with subPatterns sub-patterns of about a hundred bytes that mix every kind of
// expression. The root plays every sub-pattern once.
std::string makePlaylist(int songs, int subPatterns) {
    std::string text;
    for (int s = 0; s < songs; ++s) {
        text += "// song " + std::to_string(s) + "\n";
        text += "s" + std::to_string(s) + " = (\n    _main = (";
        for (int p = 0; p < subPatterns; ++p) {
            if (p > 0) text += ", ";
            text += "p" + std::to_string(p);
        }
        text += ");\n    _param = (_infinite, 90, 40);\n    base = \"a.wav\";\n";
        for (int p = 0; p < subPatterns; ++p) {
            text += "    p" + std::to_string(p) +
                    " = (\"b.wav\", 250, (\"c.wav\" : \"d.wav\" : 120 = 3 : 2 : 1), 40to90, base,"
                    " (15, \"a.wav\"), 30);\n";
        }
        text += ");\n";
    }
    return text;
}

// Reads the playlist; with the third argument 1 as start-up does, collecting diagnostics (the
// warnings' checks run then, finding nothing here, so no places are mapped).
void BM_ReadPlaylist(benchmark::State& state) {
    const std::string playlist =
        makePlaylist(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const bool diagnosing = state.range(2) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string text = playlist;
        std::list<Song*> songs;
        DiagnosticLog log;
        state.ResumeTiming();

        cleanPlaylistText(&text);
        bool read;
        {
            DiagnosticScope scope(diagnosing ? &log : nullptr);
            read = analyzeFileString(&text, &songs);
        }
        std::size_t built = songs.size();
        for (Song* song : songs) delete song;
        if (!read || built != static_cast<std::size_t>(state.range(0))) {
            state.SkipWithError("the generated playlist could not be read");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(playlist.size()));
    state.counters["MB"] = static_cast<double>(playlist.size()) / 1e6;
}
// {songs, sub-patterns per song}: about 1 MB in songs of four lengths, then 10 MB. The 1 MB shapes
// differ only in the length of a song, so a cost growing with it shows up among them.
BENCHMARK(BM_ReadPlaylist)
    ->ArgNames({"songs", "subPatterns", "diagnostics"})
    ->ArgsProduct({{100}, {100}, {0, 1}})
    ->ArgsProduct({{10}, {1000}, {0, 1}})
    ->ArgsProduct({{1}, {10000}, {0, 1}})
    ->ArgsProduct({{1000}, {10}, {0, 1}})
    ->ArgsProduct({{100}, {1000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!openBenchMixer()) return 1;

    std::string pattern = (fs::temp_directory_path() / "quellvar-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::cerr << "cannot create a temporary directory" << std::endl;
        return 1;
    }
    const fs::path dir = pattern;
    const fs::path savedDir = fs::current_path();
    for (const char* name : kSoundFiles) {
        if (!writeWav((dir / name).string(), sineWave(440.0, 20))) {
            std::cerr << "cannot write " << name << std::endl;
            return 1;
        }
    }
    fs::current_path(dir);

    // The bank remembers a sample for the whole process but a sample belongs to the sound that
    // decoded it; this song decodes every file once and outlives all measured reads, so their
    // notes always borrow live samples.
    std::string keeperText = "keeper=(_main=k;k=(\"a.wav\",\"b.wav\",\"c.wav\",\"d.wav\"));";
    std::list<Song*> keeper;
    if (!analyzeFileString(&keeperText, &keeper)) return 1;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (Song* song : keeper) delete song;
    fs::current_path(savedDir);
    fs::remove_all(dir);
    Mix_CloseAudio();
    SDL_Quit();
    return 0;
}
