#include "sound/crand.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>

CRand::CRand() { std::srand(static_cast<unsigned int>(std::time(nullptr))); }

CRand::CRand(unsigned int seed) { std::srand(seed); }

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
    std::int64_t offset = std::rand() % span;
    return static_cast<int>(min + offset);
}
