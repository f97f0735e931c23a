// One player thread per song: it announces the song, plays its root as many times as the loop
// count says (1000: until stopped), then announces its end, and wakes the console loop when it
// has finished (threads: driver/program_state.h).
#pragma once

#include <cstdint>

class Song;

// Starts one player per song of lst_psongs, in playlist order. The player of the n-th song (from
// 1) seeds its thread's generator with streamSeed(sceneSeed, n) before its first pass.
void letsDance(std::uint32_t sceneSeed);

// The body of a player thread; song is the Song to play, as the first of the playlist. Always
// returns 0.
int threadPlay(void* song);

// Plays song as the player of the song at songPosition in the playlist (from 0). Always returns 0.
int playSong(Song* song, int songPosition);

// Sets the stop flag and joins every player in start order.
void stopDance();

// True when every player that letsDance started has printed its " done" line. Main thread only.
bool allPlayersFinished();

// How many players letsDance started. Main thread only.
int startedPlayerCount();

// Forgets the players counted so far, started and finished, for a program (a test) that starts
// players more than once. Main thread only, while no player runs.
void resetPlayerCounts();
