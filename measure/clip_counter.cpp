/*
 * Counts every sample at either end of the 16-bit range, but notes a time only where a run of
 * clipped frames begins. The run and the frame position carry over between calls, so blocks must
 * be fed in stream order.
 */
#include "measure/clip_counter.h"

#include <limits>

ClipCounter::ClipCounter(int channels) : channels(channels > 0 ? std::size_t(channels) : 1) {
    times.reserve(kClipTimesKept);
}

void ClipCounter::add(const short* frames, std::uint64_t count) {
    constexpr short kLowest = std::numeric_limits<short>::min();
    constexpr short kHighest = std::numeric_limits<short>::max();
    for (std::uint64_t f = 0; f < count; ++f, frames += channels) {
        std::uint64_t held = 0;
        for (std::size_t c = 0; c < channels; ++c)
            held += frames[c] == kLowest || frames[c] == kHighest ? 1 : 0;
        // Past kClipTimesKept, samples are still counted but no time is added, so the list stays
        // within the constructor's reserve.
        if (held > 0 && !lastFrameClipped && times.size() < kClipTimesKept)
            times.push_back(framesFed + f);
        lastFrameClipped = held > 0;
        clipped += held;
    }
    framesFed += count;
}
