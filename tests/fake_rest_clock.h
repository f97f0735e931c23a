// A fake clock for rests, so tests can check how rests wait without sleeping. While an object of
// this class lives, rests read FakeRestClock::now and wait through FakeRestClock's delay, which
// records the length asked for and moves now on by it plus oversleepMicros. afterDelay, when set,
// runs after each delay with the delay's number (from 1), for example to set the stop flag in the
// middle of a rest. The destructor puts the real clock back and clears the fake's state.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "patterns/rest_clock.h"

class FakeRestClock {
public:
    FakeRestClock() {
        reset();
        setRestClock(RestClock{nowMicros, delayMs});
    }
    ~FakeRestClock() {
        setRestClock(defaultRestClock());
        reset();
    }
    FakeRestClock(const FakeRestClock&) = delete;
    FakeRestClock& operator=(const FakeRestClock&) = delete;

    static inline std::uint64_t now = 0;
    static inline std::uint64_t oversleepMicros = 0;
    static inline std::vector<std::uint32_t> delays;
    static inline std::function<void(int)> afterDelay;

private:
    static std::uint64_t nowMicros() { return now; }
    static void delayMs(std::uint32_t ms) {
        delays.push_back(ms);
        now += std::uint64_t(ms) * 1000 + oversleepMicros;
        if (afterDelay) afterDelay(int(delays.size()));
    }
    static void reset() {
        now = 1000 * 1000 * 1000;  // far from zero, so no arithmetic leans on an empty past
        oversleepMicros = 0;
        delays.clear();
        afterDelay = nullptr;
    }
};
