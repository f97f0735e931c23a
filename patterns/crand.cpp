#include "patterns/crand.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <random>

namespace {

thread_local std::mt19937 generator;

}  // namespace

CRand::CRand() {}

CRand::CRand(unsigned int value) { seedThreadGenerator(value); }

CRand::~CRand() {}

int CRand::GetRandom(int min, int max) {
    if (max < 0) max = 0;
    if (min == max) return min;
    // Bounds in the wrong order are the caller's fault; answering min keeps the remainder below
    // from dividing by zero or by a negative span.
    if (min > max) return min;

    // The span is computed in 64 bits so that extreme bounds cannot overflow.
    const std::int64_t span = static_cast<std::int64_t>(max) - min + 1;
    const std::int64_t offset = static_cast<std::int64_t>(generator()) % span;
    return static_cast<int>(min + offset);
}

std::uint32_t streamSeed(std::uint32_t sceneSeed, std::uint32_t stream) {
    std::seed_seq sequence{sceneSeed, stream};
    std::uint32_t seed = 0;
    sequence.generate(&seed, &seed + 1);
    return seed;
}

void seedThreadGenerator(std::uint32_t seed) { generator.seed(seed); }

std::uint32_t clockSceneSeed() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    const auto steady = std::chrono::steady_clock::now().time_since_epoch().count();
    std::seed_seq sequence{
        static_cast<std::uint32_t>(std::time(nullptr)), static_cast<std::uint32_t>(nanos),
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(nanos) >> 32),
        static_cast<std::uint32_t>(steady), static_cast<std::uint32_t>(getpid())};
    std::uint32_t seed = 0;
    sequence.generate(&seed, &seed + 1);
    return seed;
}
