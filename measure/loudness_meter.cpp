/*
 * Feeds interleaved frames to a libebur128 state and turns its answers into figures. When every
 * figure is asked for, add cuts the feed at multiples of framesPerReading, and after each such
 * piece readLevels raises the two running maxima and gives the curve its next stretch. The
 * integrated loudness, the range and the true peak are asked of the library in loudness(). A
 * constructor that fails leaves state null; add then ignores its frames, and loudness() gives
 * minus infinity with a range of 0.
 */
#include "measure/loudness_meter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kSilence = -std::numeric_limits<double>::infinity();
constexpr double kNotMeasured = std::numeric_limits<double>::quiet_NaN();

// The library takes a speaker position and derives the weight from it, so one position stands for
// all channels of a kind: the centre weighs 1 like left and right, and left surround weighs the
// same as right.
int libraryChannel(ChannelWeight weight) {
    switch (weight) {
        case ChannelWeight::kFront:
            return EBUR128_CENTER;
        case ChannelWeight::kSurround:
            return EBUR128_LEFT_SURROUND;
        case ChannelWeight::kExcluded:
            break;
    }
    return EBUR128_UNUSED;
}

// LUFS as libebur128 reckons them from a weighted mean square (its -0.691 offset).
double energyOfLoudness(double lufs) {
    // The inverse of loudnessOfEnergy: -23 LUFS gives 10^(-2.2309), about 0.00588, and minus
    // infinity gives 0.
    return std::isfinite(lufs) ? std::pow(10.0, (lufs + 0.691) / 10.0) : 0.0;
}

double decibels(double linear) { return linear > 0 ? 20.0 * std::log10(linear) : kSilence; }

}  // namespace

double loudnessOfEnergy(double energy) {
    return energy > 0 ? 10.0 * std::log10(energy) - 0.691 : kSilence;
}

// framesPerReading is a tenth of a second rounded to the nearest frame: 2205 at 22050 Hz, 1103 at
// 11025 Hz. It is at least 1 because add divides by it, and it must stay declared before curve,
// which is built from it.
LoudnessMeter::LoudnessMeter(int rate, const std::vector<ChannelWeight>& weights,
                             std::size_t curvePoints, LoudnessDetail detail)
    : detail(detail),
      framesPerReading(std::max(1, (rate + 5) / 10)),
      highestMomentary(kSilence),
      highestShortTerm(kSilence),
      curve(curvePoints, framesPerReading) {
    if (weights.empty() || rate <= 0) {
        failure = "no channel or no rate to measure";
        return;
    }
    // In libebur128 the integrated mode includes the momentary one and the range mode the
    // short-term one, so readLevels may ask for both.
    const int figures = detail == LoudnessDetail::kEveryFigure
                            ? EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK
                            : EBUR128_MODE_I;
    state = ebur128_init(unsigned(weights.size()), static_cast<unsigned long>(rate),
                         figures | EBUR128_MODE_HISTOGRAM);
    if (state == nullptr) {
        failure = "the loudness meter cannot measure " + std::to_string(weights.size()) +
                  " channels at " + std::to_string(rate) + " Hz";
        return;
    }
    // Set before the first frame, so that every gating block is weighed alike.
    for (std::size_t c = 0; c < weights.size(); ++c)
        ebur128_set_channel(state, unsigned(c), libraryChannel(weights[c]));
}

LoudnessMeter::~LoudnessMeter() {
    if (state != nullptr) ebur128_destroy(&state);
}

void LoudnessMeter::add(const short* frames, std::uint64_t count) {
    if (state == nullptr) return;
    if (detail == LoudnessDetail::kIntegratedOnly) {
        ebur128_add_frames_short(state, frames, std::size_t(count));
        framesFed += count;
        return;
    }
    const std::size_t width = state->channels;
    // In pieces that end on the readings' times, so every reading sees exactly the frames before
    // it.
    while (count > 0) {
        // From 1 to framesPerReading, never 0, so the loop always moves on. With 2205 frames per
        // reading and 2000 fed, a count of 333 goes in as 205, a reading, then 128.
        const std::uint64_t toReading = framesPerReading - framesFed % framesPerReading;
        const std::uint64_t piece = std::min(count, toReading);
        ebur128_add_frames_short(state, frames, std::size_t(piece));
        framesFed += piece;
        frames += piece * width;
        count -= piece;
        if (framesFed % framesPerReading == 0) readLevels();
    }
}

void LoudnessMeter::readLevels() {
    double momentary = kSilence, shortTerm = kSilence;
    if (ebur128_loudness_momentary(state, &momentary) == EBUR128_SUCCESS)
        highestMomentary = std::max(highestMomentary, momentary);
    if (ebur128_loudness_shortterm(state, &shortTerm) == EBUR128_SUCCESS) {
        highestShortTerm = std::max(highestShortTerm, shortTerm);
        // The level read now stands for the tenth of a second just fed. framesFed is at least
        // framesPerReading here, so the start cannot wrap below 0.
        curve.add(framesFed - framesPerReading, framesFed, energyOfLoudness(shortTerm));
    }
}

Loudness LoudnessMeter::loudness() const {
    Loudness result{kSilence, 0, highestMomentary, highestShortTerm, kSilence};
    if (state == nullptr) return result;
    double integrated = kSilence, range = 0;
    if (ebur128_loudness_global(state, &integrated) == EBUR128_SUCCESS)
        result.integrated = integrated;
    if (detail == LoudnessDetail::kIntegratedOnly)
        return Loudness{result.integrated, kNotMeasured, kNotMeasured, kNotMeasured, kNotMeasured};
    if (ebur128_loudness_range(state, &range) == EBUR128_SUCCESS) result.range = range;
    // Peaks are linear, 1.0 being full scale, so the highest is found first and converted once.
    // Channels left out of the loudness count here too.
    double highest = 0;
    for (unsigned c = 0; c < state->channels; ++c) {
        double peak = 0;
        if (ebur128_true_peak(state, c, &peak) == EBUR128_SUCCESS)
            highest = std::max(highest, peak);
    }
    result.truePeak = decibels(highest);
    return result;
}
