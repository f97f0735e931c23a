/*
 * Keeps a running peak and sum of squares across calls, so the levels cover everything fed,
 * however it was split.
 */
#include "measure/sample_levels.h"

#include <cmath>
#include <cstdlib>

void SampleLevels::add(const short* samples, std::size_t count, std::size_t stride) {
    for (std::size_t i = 0; i < count; ++i, samples += stride) {
        const int value = *samples;
        // Taken in int, so -32768 gives 32768.
        const int magnitude = std::abs(value);
        if (magnitude > largest) largest = magnitude;
        sumOfSquares += double(value) * value;
    }
    fed += count;
}

double SampleLevels::rms() const { return fed == 0 ? 0 : std::sqrt(sumOfSquares / double(fed)); }
