#include "driver/scene_loading.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "patterns/song.h"
#include "playlist/song_statements.h"
#include "text/balance_check.h"
#include "text/console_lines.h"
#include "text/source_map.h"
#include "text/source_text.h"

namespace {

// Why the playlist could not be read, or an empty text when the loader has said why already. It
// looks without opening: a named pipe would hold the look until a writer came.
std::string whyUnreadable(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? "the playlist does not exist"
                                                   : "the playlist cannot be opened";
    }
    if (S_ISDIR(info.st_mode)) return "the playlist is a folder, not a file";
    if (!S_ISREG(info.st_mode)) return "the playlist is not a regular file";
    if (access(path.c_str(), R_OK) != 0) return "the playlist cannot be opened";
    return "";
}

// The name of the song statement holding the cleaned text's byte at place: what stands before
// the first "=" after the last ";" outside parentheses.
std::string statementName(const std::string& cleaned, std::size_t place) {
    std::size_t start = 0;
    long depth = 0;
    for (std::size_t i = 0; i < place && i < cleaned.size(); ++i) {
        depth = std::max(0L, depth + (cleaned[i] == '(') - (cleaned[i] == ')'));
        if (cleaned[i] == ';' && depth == 0) start = i + 1;
    }
    std::string_view name = std::string_view(cleaned).substr(std::min(start, cleaned.size()));
    name = name.substr(0, std::min(name.find('='), place - std::min(start, place)));
    while (!name.empty() && name[0] == '(') name.remove_prefix(1);
    return std::string(name);
}

// Once the playlist has failed: a double quote or a parenthesis left open is the cause, whatever
// the level that noticed the damage said.
void findDamage(SceneLoad* load) {
    const std::string& cleaned = load->cleaned;
    load->log.endSong();
    const std::size_t quote = findUnclosedQuote(load->file);
    if (quote != kNoPlace) {
        load->log.overrideCauseInFile(quote, "this double quote is never closed on its line");
        return;
    }
    // The file's lines tell best where a parenthesis went wrong; the cleaned text is the fallback.
    if (std::count(cleaned.begin(), cleaned.end(), '(') ==
        std::count(cleaned.begin(), cleaned.end(), ')')) {
        return;
    }
    ParenthesisFault fault = findParenthesisFaultInLines(load->file);
    std::size_t filePlace = fault.place;
    std::size_t place = kNoPlace;
    if (fault.place != kNoPlace) {
        place = mapPlaylistCleaning(load->file).textOffset(fault.place, cleaned.size());
    } else {
        fault = findParenthesisFault(cleaned);
        if (fault.place == kNoPlace) return;
        place = fault.place;
        filePlace = mapPlaylistCleaning(load->file).fileOffset(place);
    }
    const std::string message =
        fault.neverClosed ? "\"(\" is never closed" : "\")\" closes nothing";
    const std::string song = statementName(cleaned, place);
    load->log.overrideCauseInFile(
        filePlace, song.empty() ? message : "song " + inQuotes(song) + ": " + message);
}

}  // namespace

bool readPlaylist(const std::string& path, SceneLoad* load, FileKinds accept) {
    load->fileName = path;
    std::string text;
    if (!loadFile(path, &text, accept)) {
        printLoadLine("Unable to load file " + path);
        const std::string why = whyUnreadable(path);
        if (!why.empty()) load->log.overrideCauseInFile(kNoPlace, why);
        return false;
    }
    load->file = text;
    cleanPlaylistText(&text);
    load->cleaned = std::move(text);
    return true;
}

bool buildSongs(SceneLoad* load, std::list<Song*>* songs, const std::atomic<bool>* abandoned) {
    bool read;
    {
        DiagnosticScope scope(&load->log);
        load->sounds = SoundLoading(abandoned);
        SoundLoadingScope binding(&load->sounds);
        read = analyzeFileString(&load->cleaned, songs);
    }
    if (!read) {
        printLoadLine("Analyzing File String Failed");
        findDamage(load);
        return false;
    }
    return true;
}

std::vector<std::string> placesInFile(const SceneLoad& load,
                                      const std::vector<std::size_t>& places) {
    const SourceMap map = mapPlaylistCleaning(load.file);
    const LineIndex lines(load.file);
    std::vector<std::string> found;
    for (std::size_t place : places) {
        const std::size_t offset = place == kNoPlace ? kNoPlace : map.fileOffset(place);
        if (offset == kNoPlace) {
            found.push_back(load.fileName);
            continue;
        }
        const LineColumn at = lines.at(offset);
        found.push_back(load.fileName + ":" + std::to_string(at.line) + ":" +
                        std::to_string(at.column));
    }
    return found;
}

std::string sceneDiagnostics(const SceneLoad& load, bool cause, bool warnings) {
    const DiagnosticLog& log = load.log;
    if (!(cause && log.hasCause()) && !(warnings && !log.warnings().empty())) return "";
    // Places are found only now, so a clean start never maps its cleaning.
    const SourceMap map = mapPlaylistCleaning(load.file);
    const LineIndex lines(load.file);
    std::string text;
    if (cause && log.hasCause()) {
        text += errorLineExcerpt(formatDiagnostic(log.failure(), load.fileName, map, lines)) + "\n";
    }
    if (!warnings) return text;
    std::vector<std::pair<std::size_t, std::string>> sorted;
    for (const Diagnostic& warning : log.warnings()) {
        sorted.emplace_back(map.fileOffset(warning.place),
                            errorLineExcerpt(formatDiagnostic(warning, load.fileName, map, lines)));
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& warning : sorted) text += warning.second + "\n";
    return text;
}
