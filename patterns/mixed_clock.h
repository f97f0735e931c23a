// The mixed-time clock of render mode: a play clock whose time is the mixer's output stream, so a
// scene plays as fast as the machine can mix and comes out the same whatever the load. Time moves
// one mixer buffer at a time, when the mixer's thread calls beginMixedBuffer at the start of each
// buffer. A rest waits until the mixed time reaches its deadline; a note start is queued, and
// beginMixedBuffer first waits until every player is waiting for a later time or has ended, then
// hands the notes due over in a fixed order (song position, pass, order within the pass), so that
// every note is handed over in the first buffer that starts at or after its logical time. (Render
// mode aims them two buffers later, where the mixer's queue of starts makes them in that order,
// which decides channel numbers and refusals: mixer/scheduled_starts.h.) Players may run up to
// kLookaheadBuffers (128) buffers ahead of the mix, queueing their notes early, so that they are
// woken less often; what they play does not change. The songs' events they record are held and
// recorded by the mixer's thread at the start of a buffer, in the songs' order, a song's end once
// the mix has passed its frame: a render's records come in one order, each song's end after its
// notes.
//
// Time 0 is the start of the first buffer. The players never take the audio lock while this clock
// is in use, so the mixer's thread may wait for them while holding it.
#pragma once

#include <cstdint>
#include <limits>

#include "patterns/play_clock.h"

// How the mixer's thread starts a queued note: SimpleSound::play when not given.
using StartNote = bool (*)(SimpleSound* sound, const NoteStart& start);

// Starts the mixed clock at time 0, for players players at rate frames per second, and answers it,
// for the players to play on. Call before the players start.
PlayClock& startMixedClock(int players, int rate, StartNote start = nullptr);

// Changes the number of players to wait for, when fewer started than were expected. Call before
// the first buffer.
void setMixedPlayers(int players);

// A player joins (1) while the mix runs, a song started again by a command, or (-1) did not after
// all: the mixer's thread waits for it too from its next buffer on. Any thread; before the player
// starts.
void changeMixedPlayers(int change);

// Drops the note starts queued of the song at songPosition whose time is after afterMicros: its
// player, which ran ahead of the mix, was stopped by a command at that time, and a live player
// would not have handed them. Any thread, once the player's song stop is set (song_time.h): from
// then on its starts are refused.
void dropMixedStarts(int songPosition, std::uint64_t afterMicros);

// Wakes every player waiting in a rest, so that one whose song was told to stop (song_time.h,
// setSongStop) ends its pass at once rather than once the mix reaches its rest's end, far ahead of
// the mix; the others wait on. Any thread.
void wakeMixedPlayers();

// The mixer's thread (its rules, and this one exception to them, in mixer/mixer_engine.h), at the
// start of the buffer that begins framesMixed frames into the stream:
// moves the time there, waits for the players, and starts the notes due. Returns the number of
// notes it started or tried to start.
int beginMixedBuffer(std::uint64_t framesMixed);

// True when every player has ended, no note start waits for a buffer, and the mix has reached the
// end of the song that ended last.
bool mixedClockPlayersDone();

// Lets every rest and every wait for the players return at once and drops queued note starts,
// for good: the scene is being stopped. Callable from any thread.
void releaseMixedClock();

// Records the songs' events still held for a buffer the mix never reached (a render's length cut
// them short), in the songs' order, their frames at most endFrame, where the mix ended. Call
// after the players have been joined.
void recordHeldSongEvents(std::int64_t endFrame = std::numeric_limits<std::int64_t>::max());
