// The seam where a playing tree meets time and sound: how rests read the time and wait until a
// deadline in that time, and how a note starts its sound. Live play reads a steady clock, sleeps,
// and starts each sound on the mixer at once; the output stream's clock, render mode's mixed clock
// and the tests' fakes are other PlayClocks. A clock is passed to what plays: a player hands the
// scene's clock to its thread's song time (song_time.h, usePlayClock), so no clock is swapped for
// the whole process and two clocks may play at once on different threads.
#pragma once

#include <cstdint>

#include "mixer/scene_events.h"

class SimpleSound;

// Where a note's start stands in the scene. Starts that fall within one mixer buffer can be put in
// a fixed order with it (song position, then pass, then order), whatever order the threads ran in.
struct NoteStart {
    std::uint64_t logicalMicros;  // the song's logical time at the start
    int songPosition;             // the song's position in the playlist, from 0
    std::uint32_t pass;           // the root's pass this note belongs to, from 0
    std::uint32_t order;          // the note's order within its pass, from 0
};

// Called by the player threads that use it, at once; a clock outlives every thread using it.
class PlayClock {
public:
    virtual ~PlayClock() = default;
    // The time rests count, in microseconds.
    virtual std::uint64_t nowMicros() = 0;
    // Returns once nowMicros has reached deadlineMicros (at once when it has already).
    virtual void waitUntilMicros(std::uint64_t deadlineMicros) = 0;
    // Starts sound's sample (now or deferred); true when it started or was taken to start. The
    // sound outlives every start handed over, until the players have been joined.
    virtual bool startNote(SimpleSound* sound, const NoteStart& start) = 0;
    // Called by a player after its song's last pass, before it says the song is done: returns
    // once the starts it handed over have been made or refused, with a refusal's line printed,
    // so that the song's lines stay in their order. At once for a clock that starts at once.
    virtual void awaitStarts() {}
    // Called by a player after its song's last pass, with the song's logical time then: a clock
    // that waits for its players to be waiting counts this one out.
    virtual void songEnded(std::uint64_t endMicros) { (void)endMicros; }
    // Records an event of a song (its start or end, on its player's thread): at once, or, where
    // the players run ahead of the mix, held until the mix reaches it, so that it keeps its place
    // among the notes' records.
    virtual void recordSongEvent(const SceneEvent& event) { recordSceneEvent(event); }
};

// The clock of live play: the monotonic clock, sleeps until each deadline, and SimpleSound::play
// at once; an ended song is nothing to it. It keeps no state.
PlayClock& livePlayClock();
