/*
 * Growing takes the file name from the node's text and loads it into the node's one sound; playing
 * later hands that same sound to the song's clock. A failed load prints its line even when
 * diagnostics are off, and the file is looked up again only to tell a missing file from an
 * unreadable one.
 */
#include "patterns/note.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "decode/sound_paths.h"
#include "grammar/expression_parser.h"
#include "patterns/song_time.h"
#include "sound/sound_loading.h"
#include "text/console_lines.h"
#include "text/diagnostics.h"

Note::Note() {}

Note::Note(std::string* text) : Pattern(text) {}

Note::~Note() {}

bool Note::growTree() {
    if (soundLoadingAbandoned()) return false;
    std::string fileName = noteFileName(text);
    if (!sound.load(&fileName)) {
        printLoadLine("Error : Note::sound.load() returns false");
        if (diagnosticsWanted()) {
            // With an error code passed, exists returns false instead of throwing, so a path that
            // cannot be queried is reported as not existing.
            std::error_code unknown;
            // Where the loader looked: the working directory, or else beside the playlist.
            const bool exists = std::filesystem::exists(soundFilePath(fileName), unknown);
            reportCause(place, "sound file " + inQuotes(fileName) +
                                   (exists ? " is there but cannot be loaded as a sound"
                                           : " does not exist"));
        }
        return false;
    }
    return true;
}

void Note::play() {
    if (playStopped()) return;
    startNoteSound(&sound);
}

void Note::setPosition4Note(short angle, unsigned char distance) {
    sound.setPosition(angle, distance);
}
