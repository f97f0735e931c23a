// Clipping in interleaved 16-bit frames fed in order: the samples held at the format's limits
// (-32768 and 32767), where a louder mix was cut off, and the first times it happened. A time is
// the frame where a run of frames holding such a sample begins, so a note clipped on every crest
// gives a time per crest, and a crest held over many frames one.
//
// Memory stays the same whatever the feed's length. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// How many clipping times are kept: the first ones.
constexpr std::size_t kClipTimesKept = 10;

class ClipCounter {
public:
    explicit ClipCounter(int channels);

    // Takes count frames of interleaved samples, the next ones of the feed.
    void add(const short* frames, std::uint64_t count);

    std::uint64_t clippedSamples() const { return clipped; }
    // The frames where the first kClipTimesKept runs of clipped frames begin, in order.
    const std::vector<std::uint64_t>& firstTimes() const { return times; }

private:
    const std::size_t channels;
    std::uint64_t framesFed = 0;
    std::uint64_t clipped = 0;
    bool lastFrameClipped = false;
    std::vector<std::uint64_t> times;
};
