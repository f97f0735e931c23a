// Loudness after EBU R128 of interleaved 16-bit frames fed in order, through libebur128: the
// integrated loudness and the loudness range of the whole feed, the highest momentary (400 ms)
// and short-term (3 s) levels, read ten times a second as the standard asks, the true peak, and
// the short-term level over time for a curve. Memory stays the same whatever the feed's length:
// libebur128 keeps its gating blocks in histograms (0.1 LU wide bins), and the curve is a
// BoundedSeries.
//
// Levels of silence are minus infinity; figures a meter was not asked for are NaN. One thread at
// a time (the capture's, then the reader's).
#pragma once

#include <ebur128.h>

#include <cstdint>
#include <string>
#include <vector>

#include "measure/bounded_series.h"
#include "measure/channel_weights.h"

struct Loudness {
    double integrated;        // LUFS
    double range;             // LU
    double highestMomentary;  // LUFS
    double highestShortTerm;  // LUFS
    double truePeak;          // dBTP, the highest of any channel
};

// What a meter measures: every figure, or the integrated loudness alone, several times cheaper
// (no true peak, no readings ten times a second), for a part of a mix whose loudness is all
// that is wanted of it.
enum class LoudnessDetail { kEveryFigure, kIntegratedOnly };

class LoudnessMeter {
public:
    // One weight per channel; curvePoints: the most points the short-term curve keeps. Check
    // valid() after: libebur128 refuses no channel, or a rate it cannot filter.
    LoudnessMeter(int rate, const std::vector<ChannelWeight>& weights, std::size_t curvePoints,
                  LoudnessDetail detail = LoudnessDetail::kEveryFigure);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    bool valid() const { return state != nullptr; }
    const std::string& error() const { return failure; }

    // Takes count frames of interleaved samples, the next ones of the feed.
    void add(const short* frames, std::uint64_t count);

    Loudness loudness() const;
    // The short-term level over time: each point's highest and mean are energies, as
    // loudnessOfEnergy turns them into LUFS (a mean of energies, not of levels, so a quiet
    // stretch weighs as it sounds).
    const BoundedSeries& shortTermCurve() const { return curve; }

private:
    void readLevels();

    ebur128_state* state = nullptr;  // owned
    std::string failure;
    LoudnessDetail detail;
    std::uint64_t framesFed = 0;
    std::uint64_t framesPerReading;
    double highestMomentary;
    double highestShortTerm;
    BoundedSeries curve;
};

// A short-term curve point's energy as LUFS, minus infinity for 0.
double loudnessOfEnergy(double energy);
