// Program-wide state shared by start-up, the players and shutdown. The lists never own what they
// point to: the songs are deleted by cleanUp, after every player has been joined.
#pragma once

#include <SDL.h>
#include <SDL_thread.h>

#include <list>

class Song;

extern std::list<Song*> lst_psongs;  // every song, in playlist order
extern std::list<Song*>::iterator it_psongs;
extern std::list<SDL_Thread*> lst_thread;  // one handle per started player, in start order
extern std::list<SDL_Thread*>::iterator it_thread;

// Serialises each player's "playing " and " done" lines; created at the end of start-up.
extern SDL_sem* my_sem;
