// Program-wide state shared by start-up, the players and shutdown. The lists never own what they
// point to: the songs are deleted by cleanUp, after every player has been joined. lst_psongs holds
// every song a player plays or has been handed, the versions a reload replaced included until the
// reloader frees them.
//
// Threads. The main thread runs start-up (reading, growing every tree, taking each decoded file
// into the chunk bank, seeding, all before any player starts), the console loop and shutdown; the
// files decode meanwhile on the decode pool's threads (decode/decode_pool.h), which know no mixer
// and print nothing, each note waiting for its own file where it loads it. Each song has one
// player thread, the only one that walks its tree; a rest's logical time is per thread. The mixer
// (mixer/) is shared: a player hands each note to the mixer's thread through one short-locked queue
// (mixer/scheduled_starts.h), and the mixer's thread starts and positions it in the buffer that
// holds its first frame. That thread never writes to standard output: the line of a note it
// refuses is printed by the main thread, which each refusal wakes, or by the note's player before
// it says its song is done. SDL's error text is copied under a lock of its own. Every thread draws
// from a generator of its own (patterns/crand.h), which a player seeds before its first pass from
// the scene's seed and its song's position, so no draw is shared and none depends on another
// player's timing. The stop flag (patterns/stop_flag.h) is an atomic, set once
// by stopDance and polled by every player and pattern; stopDance joins every player before
// anything they read is freed. Every console line goes out in one write, so lines of different
// threads never cut into each other; my_sem keeps a player's "playing " and " done" lines apart.
//
// Reloads (driver/scene_reload.h). While the scene plays, one reloader thread loads a new version
// of the playlist as start-up does (alias table, chunk bank and all: no other thread grows a tree
// meanwhile) and then alone changes the lists below and the players' slots: it hands a player a
// new tree under the slot's lock, and the player takes it at the end of its pass, on its own
// thread, letting the old one go. The reloader frees a tree once the player has let it go and its
// notes have been made, and shared samples are freed once no channel plays them (under the audio
// lock). The main thread stops the reloader before shutdown touches the lists again.
#pragma once

#include <SDL.h>
#include <SDL_thread.h>

#include <list>

class Song;

extern std::list<Song*> lst_psongs;  // every song, in playlist order (a reload adds at the end)
extern std::list<Song*>::iterator it_psongs;
extern std::list<SDL_Thread*> lst_thread;  // one handle per started player, in start order
extern std::list<SDL_Thread*>::iterator it_thread;

// Serialises each player's "playing " and " done" lines; created at the end of start-up.
extern SDL_sem* my_sem;
