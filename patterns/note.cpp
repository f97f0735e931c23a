#include "patterns/note.h"

#include <iostream>

#include "patterns/song_time.h"
#include "patterns/stop_flag.h"
#include "text/splitting.h"

Note::Note() {}

Note::Note(std::string* text) : Pattern(text) {}

Note::~Note() {}

bool Note::growTree() {
    // The path stands between the text's first and last characters, usually two double quotes.
    std::string fileName;
    if (text.size() >= 2) fileName = text.substr(1, text.size() - 2);
    if (!sound.load(&fileName)) {
        std::cout << "Error : Note::sound.load() returns false" << std::endl;
        return false;
    }
    return true;
}

void Note::play() {
    if (stopAllThread) return;
    startNoteSound(&sound);
}

void Note::setPosition4Note(short angle, unsigned char distance) {
    sound.setPosition(angle, distance);
}

bool isNote(std::string* text) { return countString(text, "\"") == 2; }
