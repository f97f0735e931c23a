// A fake play clock, so tests can check how rests wait and notes start without sleeping. While an
// object of this class lives, the rests and notes played on the thread that made it read its now
// and wait through its wait, which records the time left to the deadline in whole milliseconds (0
// when the deadline has passed) and moves now on to a deadline still ahead plus oversleepMicros.
// afterDelay, when set, runs after each wait with the wait's number (from 1), for example to set
// the stop flag in the middle of a rest. Note starts are recorded with the clock's time; they
// reach the mixer only when playSounds is set; endedSongs counts the songs that ended. The
// destructor gives the thread the live clock back. Each object keeps its own state.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "patterns/play_clock.h"
#include "patterns/song_time.h"
#include "sound/simple_sound.h"

class FakePlayClock : public PlayClock {
public:
    struct Start {
        NoteStart note;
        std::uint64_t nowMicros;  // the clock's time at the start
    };

    FakePlayClock() { usePlayClock(this); }
    ~FakePlayClock() override { usePlayClock(nullptr); }
    FakePlayClock(const FakePlayClock&) = delete;
    FakePlayClock& operator=(const FakePlayClock&) = delete;

    std::uint64_t now =
        1000 * 1000 * 1000;  // far from zero, so no arithmetic leans on an empty past
    std::uint64_t oversleepMicros = 0;
    std::vector<std::uint32_t> delays;
    std::function<void(int)> afterDelay;
    std::vector<Start> starts;
    bool playSounds = false;
    int endedSongs = 0;

    std::uint64_t nowMicros() override { return now; }
    void waitUntilMicros(std::uint64_t deadline) override {
        const std::uint64_t left = deadline > now ? deadline - now : 0;
        delays.push_back(static_cast<std::uint32_t>((left + 500) / 1000));
        if (deadline > now) now = deadline + oversleepMicros;
        if (afterDelay) afterDelay(int(delays.size()));
    }
    bool startNote(SimpleSound* sound, const NoteStart& start) override {
        starts.push_back(Start{start, now});
        return playSounds ? sound->play() : true;
    }
    void songEnded(std::uint64_t) override { ++endedSongs; }
};
