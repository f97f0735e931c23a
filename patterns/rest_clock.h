// The logical time of the song playing on the calling thread: the moment its first pass began plus
// the lengths of every rest played since. Rests wait until their deadline in logical time rather
// than for a relative delay, so oversleeping and the time spent starting notes never accumulate.
// A thread that falls more than a second behind (the machine stalled) resynchronises to now.
#pragma once

#include <cstdint>

// The clock rests read and the way they wait; replaceable so tests can check the deadline
// arithmetic without sleeping. Defaults: a steady monotonic clock and SDL_Delay.
struct RestClock {
    std::uint64_t (*nowMicros)();
    void (*delayMs)(std::uint32_t ms);
};

RestClock defaultRestClock();
void setRestClock(const RestClock& clock);  // call before any player thread starts
// The time on the clock rests read, in microseconds.
std::uint64_t restClockNowMicros();

// Starts this thread's logical time at now; a player calls it before its first pass. A thread
// whose first rest comes without it starts its logical time at that rest.
void startLogicalTime();

// Advances this thread's logical time by ms and waits until it is reached.
void waitLogical(std::uint32_t ms);

// This thread's logical time, in the clock's microseconds; it moves only through waitLogical.
std::uint64_t logicalTimeMicros();
