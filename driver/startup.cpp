#include "driver/startup.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "driver/program_state.h"
#include "driver/song_players.h"
#include "patterns/song.h"
#include "playlist/song_statements.h"
#include "sound/mixer_settings.h"
#include "text/balance_check.h"
#include "text/diagnostics.h"
#include "text/source_map.h"
#include "text/source_text.h"

namespace {

// What start-up found to tell on standard error: the playlist's diagnostics with what is needed
// to place them, or a failure that has nothing to do with the playlist's text.
struct StartupReport {
    std::string fileName;
    std::string file;  // the playlist as read, before cleaning
    DiagnosticLog log;
    std::string otherFailure;
};

StartupReport report;

// Why the playlist could not be read, or an empty text when the loader has said why already.
std::string whyUnreadable(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return "the playlist does not exist";
    if (std::filesystem::is_directory(path, error)) return "the playlist is a folder, not a file";
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return "the playlist cannot be opened";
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
void findDamage(const std::string& cleaned) {
    report.log.endSong();
    const std::size_t quote = findUnclosedQuote(report.file);
    if (quote != kNoPlace) {
        report.log.overrideCauseInFile(quote, "this double quote is never closed on its line");
        return;
    }
    // The file's lines tell best where a parenthesis went wrong; the cleaned text is the fallback.
    if (std::count(cleaned.begin(), cleaned.end(), '(') ==
        std::count(cleaned.begin(), cleaned.end(), ')')) {
        return;
    }
    ParenthesisFault fault = findParenthesisFaultInLines(report.file);
    std::size_t filePlace = fault.place;
    std::size_t place = kNoPlace;
    if (fault.place != kNoPlace) {
        place = mapPlaylistCleaning(report.file).textOffset(fault.place, cleaned.size());
    } else {
        fault = findParenthesisFault(cleaned);
        if (fault.place == kNoPlace) return;
        place = fault.place;
        filePlace = mapPlaylistCleaning(report.file).fileOffset(place);
    }
    const std::string message =
        fault.neverClosed ? "\"(\" is never closed" : "\")\" closes nothing";
    const std::string song = statementName(cleaned, place);
    report.log.overrideCauseInFile(
        filePlace, song.empty() ? message : "song " + inQuotes(song) + ": " + message);
}

}  // namespace

bool initQuellvar(const char* path) {
    report.fileName = path;
    std::string text;
    if (!loadFile(path, &text)) {
        std::cout << "Unable to load file " << path << std::endl;
        const std::string why = whyUnreadable(path);
        if (!why.empty()) report.log.overrideCauseInFile(kNoPlace, why);
        return false;
    }
    report.file = text;
    cleanPlaylistText(&text);

    if (SDL_Init(SDL_INIT_AUDIO) == -1) {
        std::cout << "SDL initialization error : " << SDL_GetError() << std::endl;
        report.otherFailure = std::string("SDL cannot start its audio: ") + SDL_GetError();
        return false;
    }
    if (Mix_OpenAudio(kDefaultMixerRate, kMixerFormat, kMixerOutputChannels, kMixerBufferFrames) ==
        -1) {
        std::cout << "Unable to open audio! : " << SDL_GetError() << std::endl;
        report.otherFailure = std::string("the audio device cannot be opened: ") + SDL_GetError();
        return false;
    }
    Mix_AllocateChannels(kMixerChannels);

    bool read;
    {
        DiagnosticScope scope(&report.log);
        read = analyzeFileString(&text, &lst_psongs);
    }
    if (!read) {
        std::cout << "Analyzing File String Failed" << std::endl;
        findDamage(text);
        return false;
    }

    my_sem = SDL_CreateSemaphore(1);
    if (my_sem == nullptr) std::cout << "Failed to Create a Semaphore" << std::endl;
    return true;
}

void printStartupDiagnostics() {
    if (!report.otherFailure.empty()) {
        std::cerr << "quellvar: " + report.otherFailure + "\n";
        return;
    }
    if (!report.log.hasCause() && report.log.warnings().empty()) {
        report.file = std::string();  // kept for placing diagnostics only
        return;
    }
    const SourceMap map = mapPlaylistCleaning(report.file);
    const LineIndex lines(report.file);
    std::string text;
    if (report.log.hasCause()) {
        text += formatDiagnostic(report.log.failure(), report.fileName, map, lines) + "\n";
    }
    // Warnings in the order of the file, as the songs' parts are grown out of order.
    std::vector<std::pair<std::size_t, std::string>> warnings;
    for (const Diagnostic& warning : report.log.warnings()) {
        warnings.emplace_back(map.fileOffset(warning.place),
                              formatDiagnostic(warning, report.fileName, map, lines));
    }
    std::stable_sort(warnings.begin(), warnings.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& warning : warnings) text += warning.second + "\n";
    std::cerr << text;
    report.file = std::string();
}

void cleanUp() {
    stopDance();

    std::cout << "halting " << Mix_Playing(-1) << " channels...";
    if (Mix_Playing(-1) > 0) Mix_HaltChannel(-1);
    Mix_AllocateChannels(0);
    std::cout << "done." << std::endl;

    // Every player has been joined, so no song is read any more.
    std::cout << "cleaning memory...";
    for (it_psongs = lst_psongs.begin(); it_psongs != lst_psongs.end(); ++it_psongs) {
        delete *it_psongs;
    }
    lst_psongs.clear();
    std::cout << "done" << std::endl;

    Mix_CloseAudio();
    std::cout << "audio closed" << std::endl;
    SDL_Quit();
    std::cout << "quellvar is terminated" << std::endl;
}
