// The random numbers of a scene. Every thread draws from a generator of its own, std::mt19937,
// whose output the C++ standard fixes, so a scene's choices repeat on every machine. A player
// seeds its thread's generator once, before its first pass, from the scene's seed and its song's
// position in the playlist; the main thread's generator, for whatever start-up draws, gets stream
// 0. A generator never seeded draws the sequence of mt19937's default seed.
//
// CRand is the patterns' handle on the calling thread's generator. It holds nothing: random rests
// and probability patterns each keep one and draw through it on whichever thread plays them.
#pragma once

#include <cstdint>

class CRand {
public:
    CRand();                            // draws from the calling thread's generator as it is
    explicit CRand(unsigned int seed);  // also reseeds the calling thread's generator with seed
    ~CRand();

    // An integer from min to max inclusive: min + r % (max - min + 1), r the generator's next
    // output. A negative max counts as 0, and min == max returns min without advancing the
    // generator.
    int GetRandom(int min, int max);
};

// The seed of stream (0: start-up on the main thread; n: the playlist's n-th song) of the scene
// seeded with sceneSeed: std::seed_seq, whose algorithm the standard fixes, over both numbers.
std::uint32_t streamSeed(std::uint32_t sceneSeed, std::uint32_t stream);

// Seeds the calling thread's generator with seed.
void seedThreadGenerator(std::uint32_t seed);

// A scene seed for a run without one: the calendar time mixed with the clock's nanoseconds and
// the process id, so two copies started in the same second differ.
std::uint32_t clockSceneSeed();
