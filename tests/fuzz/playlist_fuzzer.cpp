// Fuzz target: bytes taken as a playlist file and run through the real reading path (cleaning,
// song statements, growing with every note trying to load what it names), then the songs are
// deleted. The mixer stays open on SDL's dummy driver for the target's whole life.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "patterns/song.h"
#include "playlist/song_statements.h"
#include "sound/chunk_bank.h"
#include "tests/fuzz/fuzz_mixer.h"
#include "text/balance_check.h"
#include "text/diagnostics.h"
#include "text/source_map.h"
#include "text/source_text.h"

namespace {
// The program's messages are not what is being tested; they go here instead of the fuzzer's log.
std::ostringstream sink;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    openFuzzMixer();
    std::cout.rdbuf(sink.rdbuf());
    return 0;
}

namespace {

// Every place a diagnostic names lies in the file, and every byte of the cleaned text stands, as
// the map says, on a byte of the file that is the same.
void checkPlaces(const std::string& file, const std::string& text, const SourceMap& map,
                 const DiagnosticLog& log) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t at = map.fileOffset(i);
        const bool addedQuote = at == file.size() && i + 1 == text.size() && text[i] == '"';
        if (!addedQuote && (at >= file.size() || file[at] != text[i])) {
            std::cerr << "cleaned byte " << i << " is mapped to file offset " << at << std::endl;
            std::abort();
        }
    }
    const LineIndex lines(file);
    std::vector<Diagnostic> all = log.warnings();
    if (log.hasCause()) all.push_back(log.failure());
    findParenthesisFault(text);
    findParenthesisFaultInLines(file);
    findUnclosedQuote(file);
    for (const Diagnostic& diagnostic : all) {
        const std::size_t at = diagnostic.filePlace != kNoPlace ? diagnostic.filePlace
                                                                : map.fileOffset(diagnostic.place);
        if (at != kNoPlace && at > file.size()) {
            std::cerr << "\"" << diagnostic.message << "\" is placed past the file" << std::endl;
            std::abort();
        }
        sink << formatDiagnostic(diagnostic, "playlist.txt", map, lines) << "\n";
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string file;
    appendPlaylistBytes(&file, reinterpret_cast<const char*>(data), size);
    std::string text = file;
    cleanPlaylistText(&text);

    // Read as start-up reads, with the diagnostics collected.
    std::list<Song*> songs;
    DiagnosticLog log;
    {
        DiagnosticScope scope(&log);
        analyzeFileString(&text, &songs);
    }
    for (Song* song : songs) delete song;
    checkPlaces(file, text, mapPlaylistCleaning(file), log);

    // Every sample belongs to the note that decoded it, so with the songs gone the bank is empty.
    // A sample left there is a leak the leak checker cannot see, since the bank still points at
    // it, and a later run naming that file would be handed it.
    if (!chunkbank.lst_chunk.empty()) {
        std::cerr << "the sample bank still holds \"" << chunkbank.lst_chunk.front().name
                  << "\" after every song was deleted" << std::endl;
        std::abort();
    }

    // Drop this run's messages so memory stays flat over millions of runs.
    sink.str("");
    return 0;
}
