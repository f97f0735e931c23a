// Scene: everything one run plays, in one object that main owns and passes to start-up, the
// players, a render, a reload and shutdown. lst_psongs owns every song a player plays or has been
// handed, the versions a reload replaced included until the reloader frees them; cleanUp deletes
// them once every player has been joined.
//
// Threads. The main thread runs start-up (reading, growing every tree, taking each decoded file
// into the chunk bank, seeding, all before any player starts), the console loop and shutdown; the
// files decode meanwhile on the decode pool's threads (decode/decode_pool.h), which know no mixer
// and print nothing, each note waiting for its own file where it loads it. Each song has one
// player thread (song_players.h), the only one that walks its tree; a rest's logical time is per
// thread. The mixer (mixer/) is shared: a player hands each note to the mixer's thread through one
// short-locked queue (mixer/scheduled_starts.h), and the mixer's thread starts and positions it in
// the buffer that holds its first frame. That thread never writes to standard output: the line of
// a note it refuses is printed by the main thread, which each refusal wakes, or by the note's
// player before it says its song is done. SDL's error text is copied under a lock of its own.
// Every thread draws from a generator of its own (patterns/crand.h), which a player seeds before
// its first pass from the scene's seed and its song's position, so no draw is shared and none
// depends on another player's timing. The stop flag, stopAllThread, is the scene's atomic, set once
// by stopDance and polled by every player and, through its thread's play (patterns/song_time.h),
// every pattern; stopDance joins every player before anything they read is freed. Every console
// line goes out in one write (text/console_lines.h), so lines of different threads never cut into
// each other.
//
// Reloads (driver/scene_reload.h). While the scene plays, one reloader thread loads a new version
// of the playlist as start-up does (alias table, chunk bank and all: no other thread grows a tree
// meanwhile) and then alone changes lst_psongs and the players' slots: it hands a player a new
// tree under the slot's lock, and the player takes it at the end of its pass, on its own thread,
// letting the old one go. The reloader frees a tree once the player has let it go and its notes
// have been made, and shared samples are freed once no channel plays them (under the audio lock).
// The main thread stops the reloader before shutdown touches the scene again.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <string>

#include "driver/render.h"
#include "driver/scene_loading.h"
#include "driver/song_players.h"
#include "patterns/play_clock.h"

class Song;

struct Scene {
    std::uint32_t seed = 0;       // every player's generator is seeded from it
    std::list<Song*> lst_psongs;  // owned: every song, in playlist order (a reload adds at the end)
    std::atomic<bool> stopAllThread{false};  // set once, by players.stopDance
    SongPlayers players{stopAllThread};      // one per song, each with its thread
    PlayClock* clock = &livePlayClock();     // the players' (the output stream's, once it runs)
    Render render;                           // a render's or a recording's file, when there is one

    // Start-up's playlist load, whose diagnostics are printed once its line has ended, and the
    // lines for standard error held back while "initializing..." waits for its line end.
    SceneLoad startupLoad;
    std::string heldNotes;
    bool checking = false;  // a check prints the warnings with its findings
};
