// The plain levels of one channel's samples fed in order: the largest magnitude (the sample
// peak, 0 to 32768) and the root mean square, both on the scale of 16-bit samples. Samples are
// read with a stride, so one channel of interleaved frames is measured where it lies.
//
// One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

class SampleLevels {
public:
    // Takes count samples, one every stride from samples on.
    void add(const short* samples, std::size_t count, std::size_t stride = 1);

    int peak() const { return largest; }
    // 0 when no sample was fed.
    double rms() const;
    std::uint64_t samples() const { return fed; }

private:
    int largest = 0;
    double sumOfSquares = 0;
    std::uint64_t fed = 0;
};
