#include "playlist/song_statements.h"

#include <iterator>
#include <list>
#include <string>
#include <unordered_set>
#include <vector>

#include "grammar/song_syntax.h"
#include "patterns/pattern.h"
#include "patterns/song.h"
#include "patterns/song_warnings.h"
#include "patterns/tree_costs.h"
#include "sound/decode_ahead.h"
#include "text/console_lines.h"
#include "text/diagnostics.h"
#include "text/splitting.h"

namespace {

// Why a song failed to grow, when the song itself tells more than its parts did.
void explainGrowthFailure(const Song& song, std::size_t namePlace, const Suspects& suspects) {
    DiagnosticLog* log = diagnostics();
    if (log == nullptr) return;
    if (suspects.carriageReturn != kNoPlace) {
        log->overrideCause(suspects.carriageReturn, kWindowsLineEnds);
    } else if (song.lst_alies.empty()) {
        log->overrideCause(
            namePlace, std::string(song.pattern == nullptr ? "it has no _main and " : "it has ") +
                           "no sub-pattern; every song needs one besides its "
                           "_main, even one nothing uses");
    } else if (song.pattern == nullptr && !suspects.mainLike.empty()) {
        log->overrideCause(suspects.mainLikePlace,
                           "key " + inQuotes(suspects.mainLike) +
                               " is taken for a sub-pattern, so the song has no _main (keys are "
                               "compared exactly, case included)");
    } else if (song.pattern == nullptr) {
        log->overrideCause(namePlace, "it has no _main");
    } else if (suspects.paramLike >= 0 && song.it_alies != song.lst_alies.end() &&
               std::distance(song.lst_alies.cbegin(), std::list<Alies*>::const_iterator(
                                                          song.it_alies)) == suspects.paramLike) {
        log->overrideCause((*song.it_alies)->place,
                           "key " + inQuotes((*song.it_alies)->name) +
                               " is taken for a sub-pattern, whose value is no expression; play "
                               "parameters are written _param");
    } else {
        log->cause(namePlace, "it cannot be built");
    }
}

// Makes, grows and positions the song of one statement read, appending it to *songs; false,
// having said why, when it cannot be.
bool loadSong(const SongSyntax& syntax, std::list<Song*>* songs) {
    if (!syntax.named) {
        sayReports(syntax.reports);
        return false;
    }
    DiagnosticLog* log = diagnostics();
    if (log != nullptr) log->beginSong(syntax.name);
    sayReports(syntax.reports);
    if (!syntax.created) return false;
    Song* song = makeSong(syntax);
    song->buildTrees(syntax.trees);
    if (!song->growTree()) {
        printLoadLine(syntax.name + " : growTree error");
        explainGrowthFailure(*song, syntax.namePlace, syntax.suspects);
        delete song;
        return false;
    }
    const PlayParameters& parameters = syntax.parameters;
    song->pattern->setPosition4Note(parameters.angle, parameters.distance);
    song->loops = parameters.loops;
    song->statement = std::string(syntax.statement);
    song->place = syntax.namePlace;
    song->angle = parameters.angle;
    song->distance = parameters.distance;
    song->soundNames = syntax.soundNames;
    warnAboutSong(*song, syntax.namePlace);
    if (log != nullptr) log->endSong();
    songs->push_back(song);
    return true;
}

// The sound files the notes of every song read name, each once, in the order they grow.
std::vector<std::string> soundNamesOf(const PlaylistSyntax& playlist) {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const SongSyntax& song : playlist.songs) {
        for (const std::string& name : song.soundNames) {
            if (seen.insert(name).second) names.push_back(name);
        }
    }
    return names;
}

}  // namespace

Song* makeSong(const SongSyntax& syntax) {
    Song* song = new Song();
    if (syntax.hasRoot) {
        song->songName = syntax.name;
        std::string root(syntax.root.text);
        song->pattern = new Pattern(&root);
        song->pattern->setPlace(syntax.root.place);
    }
    for (const SubpatternText& subpattern : syntax.subpatterns) {
        std::string name(subpattern.name);
        std::string text(subpattern.text);
        Pattern* wrapper = new Pattern(&text);
        wrapper->setPlace(subpattern.place);
        song->addSubpatterns(&name, wrapper);
        song->lst_alies.back()->place = subpattern.namePlace;
    }
    return song;
}

Song* createSong(std::string* name, std::string* body, PlayParameters* current,
                 std::size_t bodyPlace) {
    // The reading refers into the body as given, which loses its parentheses here.
    const std::string given = *body;
    pealParenthesis(body);
    SongSyntax syntax;
    syntax.name = *name;
    const bool made = readSongBody(given, bodyPlace, current, &syntax);
    sayReports(syntax.reports);
    return made ? makeSong(syntax) : nullptr;
}

bool analyzeFileString(std::string* text, std::list<Song*>* songs) {
    // Every statement is read first, so that the files its notes name exactly decode on the pool
    // while the trees grow; what a failure left is given up.
    TreeBudget budget = budgetForNewTrees();
    PlaylistSyntax playlist = parsePlaylist(*text, &budget, diagnosticsWanted());
    decodeAhead(soundNamesOf(playlist));
    sayReports(playlist.reports);
    bool read = true;
    for (SongSyntax& syntax : playlist.songs) {
        if (!loadSong(syntax, songs)) {
            read = false;
            break;
        }
        // Its nodes stand: the song's syntax goes before the next song's nodes are made.
        syntax.trees = SongTrees();
        syntax.soundNames = std::vector<std::string>();
    }
    dropDecodedAhead();
    return read;
}
