// Reading a playlist into a scene: the file read and cleaned, every song built and every sound
// loaded, with the diagnostics that place each fault in the file. Start-up and a reload both load
// through here; start-up's failure lines go to standard output as they always have, a reload's to
// standard error (text/console_lines.h, LoadLinesToStandardError).
//
// Threads: one load at a time, on the thread that asks for it (the main thread at start-up, the
// reloader's later); it needs the mixer open (or, for a check, its format planned) and uses the
// chunk bank. The load collects what it loaded itself, in load->sounds.
#pragma once

#include <atomic>
#include <list>
#include <string>
#include <vector>

#include "sound/sound_loading.h"
#include "text/diagnostics.h"
#include "text/source_text.h"

class Song;

// One load of a playlist and what is needed to place its diagnostics in the file.
struct SceneLoad {
    std::string fileName;  // as the command line gave it
    std::string file;      // the playlist as read, before cleaning
    std::string cleaned;   // the playlist as the songs are read from it
    DiagnosticLog log;
    SoundLoading sounds;  // the sound files the songs name, and those this load decoded anew
};

// Reads and cleans the playlist at path, of the kinds of file accepted, into *load; false after
// the line "Unable to load file" and with the cause in the log.
bool readPlaylist(const std::string& path, SceneLoad* load, FileKinds accept = FileKinds::any);

// Builds every song of the cleaned playlist, in the order of the file, appending each to *songs
// (whose caller owns them, those built before a failure too), and loads every sound, with
// diagnostics in the log and the files loaded in load->sounds. Once *abandoned is set (when
// given), the notes not loaded yet fail at once. False after the line "Analyzing File String
// Failed", with the cause.
bool buildSongs(SceneLoad* load, std::list<Song*>* songs,
                const std::atomic<bool>* abandoned = nullptr);

// Where each of places (offsets in the cleaned playlist) stands in the file, as "file:line:column",
// or the file's name alone for kNoPlace: the places warnings about a song point at.
std::vector<std::string> placesInFile(const SceneLoad& load,
                                      const std::vector<std::size_t>& places);

// The load's diagnostics as lines for standard error: the cause of a failure, and the warnings
// in the order of the file (the songs' parts are grown out of order).
std::string sceneDiagnostics(const SceneLoad& load, bool cause, bool warnings);
