/*
 * Reads a cleaned playlist into songs without printing: the text is cut into statements, each
 * statement's body into assignments, and the assignments fill the song's root, parameters and
 * sub-patterns. Only after a whole body is read are its expression trees read. Messages gather in
 * each song's reports, with their place in the playlist where one is known. One set of play
 * parameters travels through all songs, so a song without its own inherits those of the song
 * before. Reading ends at the first song that cannot be read or cannot grow.
 */
#include "grammar/song_syntax.h"

#include <string>

#include "text/diagnostics.h"
#include "text/spelling.h"
#include "text/splitting.h"

const char* const kWindowsLineEnds =
    "the file has Windows line ends: a carriage return before each line feed sticks to what "
    "follows it; remove them with sed -i 's/\\r$//' and the file's name";

namespace {

// A text cut from the cleaned playlist, with the place of its first byte there.
struct Placed {
    std::string_view text;
    std::size_t place;
};

// The place of piece, a view into within, which itself begins at place.
std::size_t placeOf(std::string_view piece, std::string_view within, std::size_t place) {
    // An unknown place must stay unknown; adding an offset would make it look like a real one.
    // Otherwise the distance between the two data pointers counts, so both views must lie in the
    // same buffer: a piece 3 bytes into a text at place 10 is at 13.
    if (place == kNoPlace) return kNoPlace;
    return place + static_cast<std::size_t>(piece.data() - within.data());
}

// The emptiness test comes first because reading text[0] of an empty view is undefined.
bool startsWithReturn(std::string_view text) { return !text.empty() && text[0] == '\r'; }

void say(std::vector<ParseReport>* reports, const std::string& line) {
    reports->push_back({ParseReport::What::kLine, kNoPlace, line});
}
void sayCause(std::vector<ParseReport>* reports, std::size_t place, const std::string& message) {
    reports->push_back({ParseReport::What::kCause, place, message});
}
void sayWarning(std::vector<ParseReport>* reports, std::size_t place, const std::string& message) {
    reports->push_back({ParseReport::What::kWarning, place, message});
}

// Why an assignment is not one key=value, in plain words.
void explainAssignment(const StatementViews& assignment, const Placed& body,
                       std::vector<ParseReport>* reports) {
    const std::size_t place = placeOf(assignment.whole, body.text, body.place);
    // Carriage returns are looked for before the shape is judged, and the return below keeps this
    // to a single cause.
    for (std::string_view piece : assignment.parts) {
        if (startsWithReturn(piece)) {
            sayCause(reports, placeOf(piece, body.text, body.place), kWindowsLineEnds);
            return;
        }
    }
    if (assignment.parts.empty()) {
        sayCause(reports, place, "an empty assignment: two \";\" in a row");
    } else if (assignment.parts.size() == 1) {
        sayCause(reports, place,
                 "assignment " + inQuotes(assignment.parts[0]) +
                     " has no \"=\"; is the song's body in parentheses?");
    } else {
        // The second "=" stands right before the third piece.
        const std::size_t second = placeOf(assignment.parts[2], body.text, body.place);
        // Callers come here only when the count is not two, so at least three pieces exist in this
        // branch. For "x=a:b=1:1" at place 0 the third piece starts at 6 and the cause points at
        // 5. Without the kNoPlace test, subtracting 1 would turn "unknown" into a bogus place.
        sayCause(reports, second == kNoPlace ? kNoPlace : second - 1,
                 "a second \"=\" outside parentheses; a choice written as a whole value "
                 "needs them, as in x = (a : b = 1 : 1)");
    }
}

// Warns about a "_param" distance of 255, which the mixer plays at no volume at all.
void warnAboutDistance(std::string_view value, std::size_t valuePlace, unsigned char distance,
                       std::vector<ParseReport>* reports) {
    if (distance != 255) return;
    // The value is cut a second time because readSoundParameters worked on a copy, whose pieces
    // have no place in the playlist.
    const std::string_view fields = insideParentheses(value);
    PieceViews parts;
    devideStringIntoViews(fields, ",", &parts, false);
    if (parts.size() < 3) return;  // the distance came from an earlier song
    // Measured from value, not from fields, since valuePlace belongs to the value's first byte,
    // parenthesis included: in "(3,90,255)" at place 20 the distance is at 26.
    sayWarning(reports, placeOf(parts[2], value, valuePlace),
               "a distance of 255 is silent: the sounds of this song, and of later songs "
               "without a _param, are placed out of hearing; 254 is the farthest that sounds");
}

// One assignment of a body: the root, the play parameters or a sub-pattern.
bool readAssignment(const StatementViews& assignment, const Placed& body, PlayParameters* current,
                    SongSyntax* song) {
    if (assignment.parts.size() != 2) {
        say(&song->reports, "Error in combinePattern() : lst_str.size() != 2");
        for (std::string_view piece : assignment.parts) {
            say(&song->reports, "\tlst_str is : \"" + std::string(piece) + "\"");
        }
        explainAssignment(assignment, body, &song->reports);
        return false;
    }
    const std::string_view key = assignment.parts[0];
    const std::string_view value = assignment.parts[1];
    const std::size_t keyPlace = placeOf(key, body.text, body.place);
    const std::size_t valuePlace = placeOf(value, body.text, body.place);

    if (key == "_main") {
        // A later "_main" replaces the earlier root.
        song->hasRoot = true;
        song->root = SubpatternText{key, value, valuePlace, keyPlace, false};
    } else if (key == "_param") {
        // A copy, because readSoundParameters strips parentheses in its argument, while value is a
        // view into the playlist that is still needed for places.
        std::string fields(value);
        std::vector<std::string> lines;
        const bool accepted = readSoundParameters(&fields, current, &lines);
        for (const std::string& line : lines) say(&song->reports, line);
        // A refused parameter is only reported; the assignment still succeeds and the song is read
        // on.
        if (!accepted) say(&song->reports, "parameters set to default");
        warnAboutDistance(value, valuePlace, current->distance, &song->reports);
    } else {
        // Repeated names are all kept in written order, unlike "_main", where the last one wins.
        song->subpatterns.push_back(SubpatternText{key, value, valuePlace, keyPlace, false});
        Suspects& suspects = song->suspects;
        if (startsWithReturn(key) && suspects.carriageReturn == kNoPlace) {
            suspects.carriageReturn = keyPlace;
        }
        // The exact keywords were taken by the branches above, so only near spellings can match
        // here. Just the first suspect of each sort is remembered.
        if (suspects.mainLike.empty() && looksLike(key, "_main")) {
            suspects.mainLike = std::string(key);
            suspects.mainLikePlace = keyPlace;
        }
        if (suspects.paramLike < 0 && looksLike(key, "_param")) {
            // An index into subpatterns, not a place: the entry was pushed just above, so a
            // suspect that is the third sub-pattern is stored as 2. A negative value means none
            // found yet.
            suspects.paramLike = static_cast<int>(song->subpatterns.size()) - 1;
        }
    }
    return true;
}

// One statement: its song read, up to its trees.
bool readStatement(const StatementViews& statement, const Placed& file, TreeBudget* budget,
                   bool diagnosing, PlayParameters* current, SongSyntax* song) {
    const std::size_t statementPlace = placeOf(statement.whole, file.text, file.place);
    song->statement = statement.whole;
    // Without both a name and a body there is nothing to build, and a missing piece is never read.
    if (statement.parts.size() < 2) {
        // The list may be empty here, so its first piece is read only after that check.
        const std::string written =
            statement.parts.empty() ? std::string() : std::string(statement.parts[0]);
        say(&song->reports, "statement " + std::to_string(song->number) + " \"" + written +
                                "\" is not of the form name=(...)");
        if (startsWithReturn(written)) {
            sayCause(&song->reports, statementPlace, kWindowsLineEnds);
        } else if (statement.parts.empty()) {
            sayCause(&song->reports, statementPlace, "an empty statement: two \";\" in a row");
        } else {
            sayCause(&song->reports, statementPlace,
                     "statement " + inQuotes(written) +
                         " has no \"=\"; a song is written name = ( ... );");
        }
        return false;
    }
    // Set before the body is read, so a song whose body fails still carries its name for the
    // message.
    song->named = true;
    song->name = std::string(statement.parts[0]);
    song->namePlace = placeOf(statement.parts[0], file.text, file.place);
    // Any further piece is ignored.
    const std::size_t bodyPlace = placeOf(statement.parts[1], file.text, file.place);
    if (!readSongBody(statement.parts[1], bodyPlace, current, song)) {
        say(&song->reports, "can't create Song " + song->name);
        return false;
    }
    // Runs after the whole body, so "_main=(x,...)" may use an x assigned further on. A body
    // without "_main" passes a null root.
    song->trees = readSongTrees(song->subpatterns, song->hasRoot ? &song->root : nullptr, budget,
                                diagnosing, &song->soundNames, sizeof(SongSyntax));
    // True even when a tree could not be read; parsePlaylist asks songGrows for that.
    return true;
}

}  // namespace

bool readSongBody(std::string_view body, std::size_t bodyPlace, PlayParameters* current,
                  SongSyntax* song) {
    const std::string_view inside = insideParentheses(body);
    // Dropping the parenthesis moves the start, so a body at place 2 has its inside at 3, and
    // later places are counted from there.
    if (inside.size() != body.size()) bodyPlace = placeOf(inside, body, bodyPlace);
    std::vector<StatementViews> assignments;
    // A failed split refuses the whole body, whereas parsePlaylist still reads the statements cut
    // before the failure.
    if (!devideDevidedIntoViews(inside, ";", "=", &assignments)) {
        say(&song->reports, "devideDevide() failed : " + std::string(inside) + " \";\" and \"=\"");
        sayCause(&song->reports, bodyPlace, "the body holds a lone \"=\", or is a lone \";\"");
        return false;
    }
    const Placed placedBody{inside, bodyPlace};
    for (const StatementViews& assignment : assignments) {
        // Assignments before the failing one have already changed *song and *current; nothing is
        // rolled back, but the two fields below stay unset.
        if (!readAssignment(assignment, placedBody, current, song)) return false;
    }
    // Copied after the last assignment, so a "_param" counts wherever it stands in the body, and
    // later songs cannot alter this one's values.
    song->parameters = *current;
    song->created = true;
    return true;
}

PlaylistSyntax parsePlaylist(std::string_view text, TreeBudget* budget, bool diagnosing) {
    PlaylistSyntax playlist;
    // Declared outside the loop on purpose: a song that sets angle 90 passes it on to the next
    // song that has no "_param".
    PlayParameters current;
    std::vector<StatementViews> statements;
    if (!devideDevidedIntoViews(text, ";", "=", &statements)) {
        // The statements split before the failure are still read.
        say(&playlist.reports, "Unable to devide \"" + std::string(text) +
                                   "\" by \"=\" then by \";\"" +
                                   "\nString must be this form n1:n2:...=x1:x2:...");
        sayWarning(&playlist.reports, kNoPlace,
                   "a statement that is a lone \"=\" (or a text that is a lone \";\") ends the "
                   "reading: the songs after it are ignored");
    }
    const Placed file{text, 0};
    for (const StatementViews& statement : statements) {
        // The song enters the list before it is read, so one that fails stays there as the last
        // entry, with the reports explaining why. Numbers start at 1.
        playlist.songs.emplace_back();
        SongSyntax& song = playlist.songs.back();
        song.number = static_cast<int>(playlist.songs.size());
        // readStatement must run first, since songGrows judges what it filled in. If the second of
        // three songs cannot grow, the list ends with two and the third is never read.
        if (!readStatement(statement, file, budget, diagnosing, &current, &song) ||
            !songGrows(song)) {
            // Loading stops at this song, whether it cannot be built or cannot grow.
            playlist.complete = songGrows(song);
            break;
        }
    }
    return playlist;
}
