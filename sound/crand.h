// CRand: a thin wrapper over the C library's one process-wide generator (srand, rand). Every
// construction reseeds that shared generator; all objects draw from the same sequence. A clock
// reseed that would change nothing (the same second, no draw through CRand since) is skipped.
#pragma once

class CRand {
public:
    CRand();                            // reseeds from the clock, in whole seconds
    explicit CRand(unsigned int seed);  // reseeds with seed
    ~CRand();

    // An integer from min to max inclusive; a negative max counts as 0, and min == max returns
    // min without advancing the generator.
    int GetRandom(int min, int max);
};
