// One player thread per song: it announces the song, plays its root as many times as the loop
// count says (1000: until stopped), then announces its end, and wakes the console loop when it
// has finished (threads: driver/program_state.h).
#pragma once

// Starts one player per song of lst_psongs, in playlist order.
void letsDance();

// The body of a player thread; song is the Song to play. Always returns 0.
int threadPlay(void* song);

// Sets the stop flag and joins every player in start order.
void stopDance();

// True when every player that letsDance started has printed its " done" line. Main thread only.
bool allPlayersFinished();
