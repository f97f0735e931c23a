// Every measurement of a mix, fed its interleaved 16-bit frames in order: the loudness after
// EBU R128 with the true peak and a short-term curve, the clipping, and each channel's sample
// peak and RMS. It is a reader of the captured mix (on the capture's thread, beside the file
// writer, never the mixer's: sink has the shape of a capture ring's sink), and its memory stays
// the same whatever the length.
//
// One thread feeds it; measurements() is read once the feeding is over, or on that thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "measure/channel_weights.h"
#include "measure/clip_counter.h"
#include "measure/loudness_meter.h"
#include "measure/sample_levels.h"

// Points a short-term loudness curve keeps by default: more than a page has pixels across.
constexpr std::size_t kDefaultCurvePoints = 2048;

struct MixMeasurements {
    std::uint64_t frames;
    Loudness loudness;
    std::uint64_t clippedSamples;
    std::vector<std::uint64_t> firstClipTimes;  // frames, the first kClipTimesKept
    std::vector<SampleLevels> channels;
};

class MixMeters {
public:
    // One weight per channel of the mix; detail: the loudness meter's (loudness_meter.h). Check
    // valid() after.
    MixMeters(int rate, const std::vector<ChannelWeight>& weights,
              std::size_t curvePoints = kDefaultCurvePoints,
              LoudnessDetail detail = LoudnessDetail::kEveryFigure);

    bool valid() const { return loudnessMeter.valid(); }
    const std::string& error() const { return loudnessMeter.error(); }

    // Takes count frames, the next ones of the mix; true (a meter never refuses frames).
    bool add(const short* frames, std::uint64_t count);
    // add for a capture ring: meters is the MixMeters.
    static bool sink(void* meters, const short* frames, std::uint64_t count);

    MixMeasurements measurements() const;
    const BoundedSeries& shortTermCurve() const { return loudnessMeter.shortTermCurve(); }
    // The frames where the first clipped runs begin so far (clip_counter.h), cheaper than
    // measurements() while feeding.
    const std::vector<std::uint64_t>& firstClipTimes() const { return clips.firstTimes(); }

private:
    LoudnessMeter loudnessMeter;
    ClipCounter clips;
    std::vector<SampleLevels> levels;
    std::uint64_t framesFed = 0;
};
