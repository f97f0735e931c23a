#include "sound/crand.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

// Seeding the C library's generator costs hundreds of steps, and start-up builds one CRand per
// random rest and probability pattern, nearly all within the same second. A clock reseed with the
// second of the previous clock reseed, when nothing has been drawn through CRand since, would
// leave the sequence exactly where it is, so it is skipped. An explicit seed always reseeds and
// makes the next clock reseed happen too, since code that seeds by hand may draw by hand. Only
// the main thread seeds; the players only mark that they drew.
unsigned int lastClockSeed = 0;
bool clockSeeded = false;
std::atomic<bool> drawnSinceSeed{false};

void seed(unsigned int value, bool fromClock) {
    std::srand(value);
    lastClockSeed = value;
    clockSeeded = fromClock;
    drawnSinceSeed.store(false, std::memory_order_relaxed);
}

}  // namespace

CRand::CRand() {
    const unsigned int now = static_cast<unsigned int>(std::time(nullptr));
    if (clockSeeded && now == lastClockSeed && !drawnSinceSeed.load(std::memory_order_relaxed))
        return;
    seed(now, true);
}

CRand::CRand(unsigned int value) { seed(value, false); }

CRand::~CRand() {}

int CRand::GetRandom(int min, int max) {
    if (max < 0) max = 0;
    if (min == max) return min;
    // Bounds in the wrong order are the caller's fault; answering min keeps the remainder below
    // from dividing by zero or by a negative span.
    if (min > max) return min;

    // The span is computed in 64 bits so that extreme bounds cannot overflow; for every range an
    // int can express it gives the same value as the 32-bit formula.
    std::int64_t span = static_cast<std::int64_t>(max) - min + 1;
    // Tested first so that players drawing at once do not keep writing one shared flag.
    if (!drawnSinceSeed.load(std::memory_order_relaxed)) {
        drawnSinceSeed.store(true, std::memory_order_relaxed);
    }
    std::int64_t offset = std::rand() % span;
    return static_cast<int>(min + offset);
}
