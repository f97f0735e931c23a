/*
 * Defines the shared lists, empty at first, and the null semaphore.
 */
#include "driver/program_state.h"

std::list<Song*> lst_psongs;
std::list<Song*>::iterator it_psongs;
std::list<SDL_Thread*> lst_thread;
std::list<SDL_Thread*>::iterator it_thread;
SDL_sem* my_sem = nullptr;
