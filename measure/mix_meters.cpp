/*
 * Hands each stretch of frames to the loudness meter, the clip counter and the channels' levels in
 * turn, so that their figures cover the same frames, and copies them together on request.
 */
#include "measure/mix_meters.h"

MixMeters::MixMeters(int rate, const std::vector<ChannelWeight>& weights, std::size_t curvePoints,
                     LoudnessDetail detail)
    : loudnessMeter(rate, weights, curvePoints, detail),
      clips(int(weights.size())),
      levels(weights.size()) {}

bool MixMeters::add(const short* frames, std::uint64_t count) {
    loudnessMeter.add(frames, count);
    clips.add(frames, count);
    // Channel c's samples begin at frames + c and lie levels.size() samples apart.
    for (std::size_t c = 0; c < levels.size(); ++c)
        levels[c].add(frames + c, std::size_t(count), levels.size());
    framesFed += count;
    return true;
}

bool MixMeters::sink(void* meters, const short* frames, std::uint64_t count) {
    return static_cast<MixMeters*>(meters)->add(frames, count);
}

MixMeasurements MixMeters::measurements() const {
    return MixMeasurements{framesFed, loudnessMeter.loudness(), clips.clippedSamples(),
                           clips.firstTimes(), levels};
}
