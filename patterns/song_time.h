// The logical time of the song playing on the calling thread: the moment its first pass began plus
// the lengths of every rest played since, on the play clock (play_clock.h). Rests wait until their
// deadline in logical time rather than for a relative delay, so oversleeping and the time spent
// starting notes never accumulate.
//
// A song that falls behind (the machine stalled) keeps its grid: a note later than
// kLateNoteBuffers mixer buffers on the play clock is skipped, and from then on rests pass without
// waiting and notes are skipped until a rest has to wait again, when the song is back on time, so
// the missed beats never come out as a burst. The skipped notes are reported once per stall, on
// standard error.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class PlayClock;
class SimpleSound;

// How late a note may start, in mixer buffers, before its song counts as stalled: well above the
// lateness of waking up on a loaded machine, well below a gap anyone would hear as a lost beat.
constexpr int kLateNoteBuffers = 4;

// The scene's common start. Between prepareScene and openScene, startSongTime waits; from
// openScene on, every song's logical time starts at sceneClock's time openScene read, so that
// all songs started together are in step however late each thread happened to begin; after
// closeScene, each starts at its own now again. Main thread only, around starting the players and
// after joining them.
void prepareScene();
void openScene(PlayClock& sceneClock);
// The moment the scene opened at, on the play clock (0 before it opened).
std::uint64_t sceneOpenedAtMicros();
void closeScene();

// Starts this thread's logical time at now (or at the scene's start), for the song at songPosition
// in the playlist (from 0), named songName (borrowed until endSongTime). A thread whose first rest
// or note comes without it starts its logical time then, as song 0 with no name.
void startSongTime(int songPosition, const std::string* songName);

// startSongTime for a song that joins a scene already playing (a reload added it): its time
// starts at the play clock's now, whatever the scene's start was.
void startLateSongTime(int songPosition, const std::string* songName);
// startSongTime for a song whose time starts at micros of the play clock (a command started it
// again on a frame of the scene).
void startSongTimeAt(int songPosition, const std::string* songName, std::uint64_t micros);

// Makes clock the play clock of this thread's rests and notes (null: the live clock, which a thread
// starts with); a player hands it the scene's before its song's time starts. The clock outlives
// the thread's use of it.
void usePlayClock(PlayClock* clock);
// The play clock of this thread's rests and notes.
PlayClock& songPlayClock();

// Makes *stopAllThread the stop flag of what plays on this thread (null: none, which never stops):
// a player hands it its scene's before its first pass. Once it is set, the player starts no more
// passes and every pattern returns soon: sequences and choices before their next item, notes
// without starting, rests within a slice. The flag outlives the thread's use of it.
void useStopFlag(const std::atomic<bool>* stopAllThread);

// Whether the stop flag this thread was handed has been set.
bool playStopped();

// Ties this thread's song to *stop (null: to nothing): once it is set, the song's notes start no
// more and its rests pass without waiting, so its pass ends at once, as with the stop flag, but
// for this song alone (a reload removed it). Notes already started ring out.
void setSongStop(const std::atomic<bool>* stop);
// Whether this thread's song was told to stop so.
bool songStopped();

// Returns once the notes this song handed to the play clock have been started or refused, and the
// lines of refusals printed; the player calls it after its last pass, before it says it is done.
void awaitSongStarts();

// Reports a stall still being caught up and tells the play clock the song has ended; the player
// calls it after saying it is done.
void endSongTime();

// Marks the start of a pass of the song's root: the notes of a pass are numbered from 0.
void beginPass();

// Advances this thread's logical time by ms and waits until it is reached, in slices of 500 ms that
// each look at the stop flag first, and a last, shorter remainder that does not.
void waitLogical(std::uint32_t ms);

// Starts sound through the play clock, stamped with this song's logical time, position, pass and
// order; a note too late is skipped. True when it started.
bool startNoteSound(SimpleSound* sound);

// This thread's logical time, in the play clock's microseconds; it moves only through waitLogical.
std::uint64_t logicalTimeMicros();

// The notes skipped by stalled songs on every thread, since the process started.
std::uint64_t skippedNotes();
