#include "playlist/song_statements.h"

#include <iostream>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "patterns/pattern.h"
#include "patterns/song.h"
#include "patterns/song_warnings.h"
#include "playlist/play_parameters.h"
#include "playlist/sound_names.h"
#include "sound/decode_ahead.h"
#include "text/console_lines.h"
#include "text/diagnostics.h"
#include "text/spelling.h"
#include "text/splitting.h"

// The playlist is read one function per level of its grammar: the file is a list of statements,
// a statement is name=body, a body a list of assignments, an assignment key=value. The play
// parameters current while the file is read start at their defaults; a "_param" changes them for
// its own song and every later song without one. Every piece is cut as a view into the text it
// comes from, so that its place is known.

namespace {

// A text cut from the cleaned playlist, with the place of its first byte there.
struct Placed {
    std::string_view text;
    std::size_t place;
};

// The place of piece, a view into within, which itself begins at place.
std::size_t placeOf(std::string_view piece, std::string_view within, std::size_t place) {
    if (place == kNoPlace) return kNoPlace;
    return place + static_cast<std::size_t>(piece.data() - within.data());
}

// What a song's body holds that would explain its failure better than the line on standard
// output: keys a slip away from "_main" or "_param", and a carriage return from Windows line ends.
struct Suspects {
    std::size_t carriageReturn = kNoPlace;
    std::string mainLike;
    std::size_t mainLikePlace = kNoPlace;
    const Alies* paramLike = nullptr;
};

const char* const kWindowsLineEnds =
    "the file has Windows line ends: a carriage return before each line feed sticks to what "
    "follows it; remove them with sed -i 's/\\r$//' and the file's name";

bool startsWithReturn(std::string_view text) { return !text.empty() && text[0] == '\r'; }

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
    } else if (suspects.paramLike != nullptr && song.it_alies != song.lst_alies.end() &&
               *song.it_alies == suspects.paramLike) {
        log->overrideCause(suspects.paramLike->place,
                           "key " + inQuotes(suspects.paramLike->name) +
                               " is taken for a sub-pattern, whose value is no expression; play "
                               "parameters are written _param");
    } else {
        log->cause(namePlace, "it cannot be built");
    }
}

// Why an assignment is not one key=value, in plain words.
void explainAssignment(const StatementViews& assignment, const Placed& body) {
    const std::size_t place = placeOf(assignment.whole, body.text, body.place);
    for (std::string_view piece : assignment.parts) {
        if (startsWithReturn(piece)) {
            reportCause(placeOf(piece, body.text, body.place), kWindowsLineEnds);
            return;
        }
    }
    if (assignment.parts.empty()) {
        reportCause(place, "an empty assignment: two \";\" in a row");
    } else if (assignment.parts.size() == 1) {
        reportCause(place, "assignment " + inQuotes(assignment.parts[0]) +
                               " has no \"=\"; is the song's body in parentheses?");
    } else {
        // The second "=" stands right before the third piece.
        const std::size_t second = placeOf(assignment.parts[2], body.text, body.place);
        reportCause(second == kNoPlace ? kNoPlace : second - 1,
                    "a second \"=\" outside parentheses; a choice written as a whole value "
                    "needs them, as in x = (a : b = 1 : 1)");
    }
}

// Warns about a "_param" distance of 255, which the mixer plays at no volume at all.
void warnAboutDistance(std::string_view value, std::size_t valuePlace, unsigned char distance) {
    if (distance != 255 || !diagnosticsWanted()) return;
    std::string fields(value);
    const std::size_t open = fields.find('(');
    const std::size_t sizeBefore = fields.size();
    pealParenthesis(&fields);
    const std::size_t shift = fields.size() != sizeBefore ? open + 1 : 0;
    PieceViews parts;
    devideStringIntoViews(fields, ",", &parts, false);
    if (parts.size() < 3) return;  // the distance came from an earlier song
    std::size_t place = valuePlace;
    if (valuePlace != kNoPlace) {
        place = valuePlace + shift + static_cast<std::size_t>(parts[2].data() - fields.data());
    }
    reportWarning(place,
                  "a distance of 255 is silent: the sounds of this song, and of later songs "
                  "without a _param, are placed out of hearing; 254 is the farthest that sounds");
}

// One assignment of a body: the root, the play parameters or a sub-pattern.
bool readAssignment(Song* song, const std::string& songName, const StatementViews& assignment,
                    const Placed& body, PlayParameters* current, Suspects* suspects) {
    if (assignment.parts.size() != 2) {
        printLoadLine("Error in combinePattern() : lst_str.size() != 2");
        for (std::string_view piece : assignment.parts) {
            printLoadLine("\tlst_str is : \"" + std::string(piece) + "\"");
        }
        explainAssignment(assignment, body);
        return false;
    }
    std::string key(assignment.parts[0]);
    std::string value(assignment.parts[1]);
    const std::size_t keyPlace = placeOf(assignment.parts[0], body.text, body.place);
    const std::size_t valuePlace = placeOf(assignment.parts[1], body.text, body.place);

    if (key == "_main") {
        song->songName = songName;
        delete song->pattern;  // a later "_main" replaces the earlier root
        song->pattern = new Pattern(&value);
        song->pattern->setPlace(valuePlace);
    } else if (key == "_param") {
        if (!readSoundParameters(&value, current)) {
            printLoadLine("parameters set to default");
        }
        warnAboutDistance(assignment.parts[1], valuePlace, current->distance);
    } else {
        Pattern* subpattern = new Pattern(&value);
        subpattern->setPlace(valuePlace);
        song->addSubpatterns(&key, subpattern);
        song->lst_alies.back()->place = keyPlace;
        if (startsWithReturn(key) && suspects->carriageReturn == kNoPlace) {
            suspects->carriageReturn = keyPlace;
        }
        if (suspects->mainLike.empty() && looksLike(key, "_main")) {
            suspects->mainLike = key;
            suspects->mainLikePlace = keyPlace;
        }
        if (suspects->paramLike == nullptr && looksLike(key, "_param")) {
            suspects->paramLike = song->lst_alies.back();
        }
    }
    return true;
}

Song* buildSong(std::string* name, std::string* body, std::size_t bodyPlace,
                PlayParameters* current, Suspects* suspects) {
    Song* song = new Song();
    const std::size_t sizeBefore = body->size();
    const std::size_t open = body->find('(');
    pealParenthesis(body);
    if (body->size() != sizeBefore && bodyPlace != kNoPlace) bodyPlace += open + 1;
    std::vector<StatementViews> assignments;
    if (!devideDevidedIntoViews(*body, ";", "=", &assignments)) {
        printLoadLine("devideDevide() failed : " + *body + " \";\" and \"=\"");
        reportCause(bodyPlace, "the body holds a lone \"=\", or is a lone \";\"");
        delete song;
        return nullptr;
    }
    const Placed placedBody{*body, bodyPlace};
    for (const StatementViews& assignment : assignments) {
        if (!readAssignment(song, *name, assignment, placedBody, current, suspects)) {
            delete song;
            return nullptr;
        }
    }
    return song;
}

// One statement: builds (buildSong), grows and positions its song and appends it to *songs.
bool readStatement(const StatementViews& statement, int number, const Placed& file,
                   PlayParameters* current, std::list<Song*>* songs) {
    const std::size_t statementPlace = placeOf(statement.whole, file.text, file.place);
    // Without both a name and a body there is nothing to build, and a missing piece is never read.
    if (statement.parts.size() < 2) {
        std::string written =
            statement.parts.empty() ? std::string() : std::string(statement.parts[0]);
        printLoadLine("statement " + std::to_string(number) + " \"" + written +
                      "\" is not of the form name=(...)");
        if (startsWithReturn(written)) {
            reportCause(statementPlace, kWindowsLineEnds);
        } else if (statement.parts.empty()) {
            reportCause(statementPlace, "an empty statement: two \";\" in a row");
        } else {
            reportCause(statementPlace, "statement " + inQuotes(written) +
                                            " has no \"=\"; a song is written name = ( ... );");
        }
        return false;
    }
    std::string name(statement.parts[0]);
    std::string body(statement.parts[1]);  // any further piece is ignored
    const std::size_t namePlace = placeOf(statement.parts[0], file.text, file.place);
    const std::size_t bodyPlace = placeOf(statement.parts[1], file.text, file.place);

    DiagnosticLog* log = diagnostics();
    if (log != nullptr) log->beginSong(name);
    Suspects suspects;
    Song* song = buildSong(&name, &body, bodyPlace, current, &suspects);
    if (song == nullptr) {
        printLoadLine("can't create Song " + name);
        return false;
    }
    if (!song->growTree()) {
        printLoadLine(name + " : growTree error");
        explainGrowthFailure(*song, namePlace, suspects);
        delete song;
        return false;
    }
    song->pattern->setPosition4Note(current->angle, current->distance);
    song->loops = current->loops;
    song->statement = std::string(statement.whole);
    song->angle = current->angle;
    song->distance = current->distance;
    warnAboutSong(*song, namePlace);
    if (log != nullptr) log->endSong();
    songs->push_back(song);
    return true;
}

// Every statement of *text in turn, until one fails.
bool readStatements(std::string* text, std::list<Song*>* songs) {
    PlayParameters current;
    std::vector<StatementViews> statements;
    if (!devideDevidedIntoViews(*text, ";", "=", &statements)) {
        // The statements split before the failure are still read.
        printLoadLine("Unable to devide \"" + *text + "\" by \"=\" then by \";\"" +
                      "\nString must be this form n1:n2:...=x1:x2:...");
        reportWarning(kNoPlace,
                      "a statement that is a lone \"=\" (or a text that is a lone \";\") ends the "
                      "reading: the songs after it are ignored");
    }
    const Placed file{*text, 0};
    int number = 0;
    for (const StatementViews& statement : statements) {
        ++number;
        if (!readStatement(statement, number, file, &current, songs)) return false;
    }
    return true;
}

}  // namespace

Song* createSong(std::string* name, std::string* body, PlayParameters* current,
                 std::size_t bodyPlace) {
    Suspects suspects;
    return buildSong(name, body, bodyPlace, current, &suspects);
}

bool analyzeFileString(std::string* text, std::list<Song*>* songs) {
    // The files decode on the pool while the trees grow; what a failure left is given up.
    decodeAhead(soundNamesIn(*text));
    const bool read = readStatements(text, songs);
    dropDecodedAhead();
    return read;
}
