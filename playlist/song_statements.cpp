#include "playlist/song_statements.h"

#include <iostream>
#include <list>
#include <string>

#include "patterns/pattern.h"
#include "patterns/song.h"
#include "playlist/play_parameters.h"
#include "text/splitting.h"

// The playlist is read one function per level of its grammar: the file is a list of statements,
// a statement is name=body, a body a list of assignments, an assignment key=value. The play
// parameters current while the file is read start at their defaults; a "_param" changes them for
// its own song and every later song without one.

namespace {

// One assignment of a body: the root, the play parameters or a sub-pattern.
bool readAssignment(Song* song, const std::string& songName, Pieces* assignment,
                    PlayParameters* current) {
    if (assignment->size() != 2) {
        std::cout << "Error in combinePattern() : lst_str.size() != 2" << std::endl;
        for (const std::string& piece : *assignment) {
            std::cout << "\tlst_str is : \"" << piece << "\"" << std::endl;
        }
        return false;
    }
    std::string& key = assignment->front();
    std::string& value = assignment->back();

    if (key == "_main") {
        song->songName = songName;
        delete song->pattern;  // a later "_main" replaces the earlier root
        song->pattern = new Pattern(&value);
    } else if (key == "_param") {
        if (!readSoundParameters(&value, current)) {
            std::cout << "parameters set to default" << std::endl;
        }
    } else {
        song->addSubpatterns(&key, new Pattern(&value));
    }
    return true;
}

// One statement: builds (createSong), grows and positions its song and appends it to *songs.
bool readStatement(Pieces* statement, int number, PlayParameters* current,
                   std::list<Song*>* songs) {
    // Without both a name and a body there is nothing to build, and a missing piece is never read.
    if (statement->size() < 2) {
        std::string written = statement->empty() ? std::string() : statement->front();
        std::cout << "statement " << number << " \"" << written
                  << "\" is not of the form name=(...)" << std::endl;
        return false;
    }
    Pieces::iterator piece = statement->begin();
    std::string& name = *piece;
    ++piece;
    std::string& body = *piece;  // any further piece is ignored

    Song* song = createSong(&name, &body, current);
    if (song == nullptr) {
        std::cout << "can't create Song " << name << std::endl;
        return false;
    }
    if (!song->growTree()) {
        std::cout << name << " : growTree error" << std::endl;
        delete song;
        return false;
    }
    song->pattern->setPosition4Note(current->angle, current->distance);
    song->loops = current->loops;
    songs->push_back(song);
    return true;
}

}  // namespace

Song* createSong(std::string* name, std::string* body, PlayParameters* current) {
    Song* song = new Song();
    pealParenthesis(body);
    PieceLists assignments;
    if (!devideDevided(body, ";", "=", &assignments)) {
        std::cout << "devideDevide() failed : " << *body << " \";\" and "
                  << "\"=\"" << std::endl;
        delete song;
        return nullptr;
    }
    for (Pieces& assignment : assignments) {
        if (!readAssignment(song, *name, &assignment, current)) {
            delete song;
            return nullptr;
        }
    }
    return song;
}

bool analyzeFileString(std::string* text, std::list<Song*>* songs) {
    PlayParameters current;
    PieceLists statements;
    if (!devideDevided(text, ";", "=", &statements)) {
        // The statements split before the failure are still read.
        std::cout << "Unable to devide \"" << *text << "\" by \"=\" then by \";\""
                  << "\nString must be this form n1:n2:...=x1:x2:..." << std::endl;
    }
    int number = 0;
    for (Pieces& statement : statements) {
        ++number;
        if (!readStatement(&statement, number, &current, songs)) return false;
    }
    return true;
}
