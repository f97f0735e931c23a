// A fake play clock, so tests can check how rests wait and notes start without sleeping. While an
// object of this class lives, rests read FakePlayClock::now and wait through its wait, which
// records the time left to the deadline in whole milliseconds (0 when the deadline has passed)
// and moves now on to a deadline still ahead plus oversleepMicros. afterDelay, when set, runs after
// each wait with the wait's number (from 1), for example to set the stop flag in the middle of a
// rest. Note starts are recorded with the clock's time; they reach the mixer only when playSounds
// is set; endedSongs counts the songs that ended. The destructor puts the live clock back and
// clears the fake's state.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "patterns/play_clock.h"
#include "sound/simple_sound.h"

class FakePlayClock {
public:
    struct Start {
        NoteStart note;
        std::uint64_t nowMicros;  // the clock's time at the start
    };

    FakePlayClock() {
        reset();
        setPlayClock(PlayClock{nowMicros, waitUntilMicros, startNote, startsMade, songEnded,
                               recordSceneEvent});
    }
    ~FakePlayClock() {
        setPlayClock(livePlayClock());
        reset();
    }
    FakePlayClock(const FakePlayClock&) = delete;
    FakePlayClock& operator=(const FakePlayClock&) = delete;

    static inline std::uint64_t now = 0;
    static inline std::uint64_t oversleepMicros = 0;
    static inline std::vector<std::uint32_t> delays;
    static inline std::function<void(int)> afterDelay;
    static inline std::vector<Start> starts;
    static inline bool playSounds = false;
    static inline int endedSongs = 0;

private:
    static std::uint64_t nowMicros() { return now; }
    static void waitUntilMicros(std::uint64_t deadline) {
        const std::uint64_t left = deadline > now ? deadline - now : 0;
        delays.push_back(static_cast<std::uint32_t>((left + 500) / 1000));
        if (deadline > now) now = deadline + oversleepMicros;
        if (afterDelay) afterDelay(int(delays.size()));
    }
    static bool startNote(SimpleSound* sound, const NoteStart& start) {
        starts.push_back(Start{start, now});
        return playSounds ? sound->play() : true;
    }
    static void startsMade() {}
    static void songEnded(std::uint64_t) { ++endedSongs; }
    static void reset() {
        now = 1000 * 1000 * 1000;  // far from zero, so no arithmetic leans on an empty past
        oversleepMicros = 0;
        delays.clear();
        afterDelay = nullptr;
        starts.clear();
        playSounds = false;
        endedSongs = 0;
    }
};
