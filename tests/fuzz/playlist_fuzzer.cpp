// Fuzz target: bytes taken as a playlist file and run through the real reading path (cleaning,
// then every statement and expression read), text only: reading loads no sound, so the target
// links no SDL and fuzzes the grammar alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "grammar/expression.h"
#include "grammar/song_syntax.h"
#include "text/balance_check.h"
#include "text/diagnostics.h"
#include "text/source_map.h"
#include "text/source_text.h"

namespace {
// The program's messages are not what is being tested; they go here instead of the fuzzer's log.
std::ostringstream sink;
}  // namespace

namespace {

// Every cause and warning that loading would give, in the log as loading would give them.
void logReports(const std::vector<ParseReport>& reports, DiagnosticLog* log) {
    for (const ParseReport& report : reports) {
        if (report.what == ParseReport::What::kCause) log->cause(report.place, report.text);
        if (report.what == ParseReport::What::kWarning) log->warning(report.place, report.text);
    }
}

void logExpression(const Expression& expression, DiagnosticLog* log) {
    logReports(expression.reports, log);
    for (const Expression& item : expression.items) logExpression(item, log);
}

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

    // Read as start-up reads, with every diagnostic asked for.
    TreeBudget budget = syntaxOnlyBudget();
    const PlaylistSyntax playlist = parsePlaylist(text, &budget, true);
    DiagnosticLog log;
    logReports(playlist.reports, &log);
    for (const SongSyntax& song : playlist.songs) {
        if (song.named) log.beginSong(song.name);
        logReports(song.reports, &log);
        for (const Expression& subpattern : song.trees.subpatterns) logExpression(subpattern, &log);
        if (song.trees.rootRead) logExpression(song.trees.root, &log);
        logReports(song.trees.shapeReports, &log);
        for (const std::string& name : song.soundNames) sink << name << "\n";
        log.endSong();
    }
    checkPlaces(file, text, mapPlaylistCleaning(file), log);

    // Drop this run's messages so memory stays flat over millions of runs.
    sink.str("");
    return 0;
}
