#include "measure/mix_meters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kTone = 997;  // Hz, as loudness meters are tested with
constexpr double kSilent = -INFINITY;

// A 997 Hz sine per channel at its level in dBFS (its crest against full scale), kSilent for a
// channel left silent, appended to frames for seconds.
void appendSine(const std::vector<double>& levels, double seconds, std::vector<short>* frames) {
    const std::size_t count = std::size_t(seconds * kRate);
    for (std::size_t f = 0; f < count; ++f) {
        const double wave = std::sin(2 * M_PI * kTone * double(f) / kRate);
        for (double level : levels) {
            const double amplitude = std::isfinite(level) ? 32768 * std::pow(10.0, level / 20) : 0;
            frames->push_back(short(std::lround(std::clamp(amplitude * wave, -32768.0, 32767.0))));
        }
    }
}

// A square wave of the tone driven twice past full scale on every channel: every sample held at
// the format's limits.
std::vector<short> clippedSquare(int channels, double seconds) {
    std::vector<short> frames;
    const std::size_t count = std::size_t(seconds * kRate);
    for (std::size_t f = 0; f < count; ++f) {
        const bool high = std::sin(2 * M_PI * kTone * double(f) / kRate) >= 0;
        frames.insert(frames.end(), std::size_t(channels), high ? short(32767) : short(-32768));
    }
    return frames;
}

// Feeds frames in pieces that fall across the meters' reading times.
MixMeasurements measure(const std::vector<short>& frames, int channels, std::size_t piece = 333) {
    MixMeters meters(kRate, standardChannelWeights(channels));
    EXPECT_TRUE(meters.valid()) << meters.error();
    const std::size_t total = frames.size() / std::size_t(channels);
    for (std::size_t f = 0; f < total; f += piece)
        meters.add(frames.data() + f * std::size_t(channels), std::min(piece, total - f));
    return meters.measurements();
}

void expectLevel(double measured, double expected, double tolerance, const char* what) {
    if (std::isinf(expected)) {
        EXPECT_TRUE(std::isinf(measured) && measured < 0) << what << " " << measured;
    } else {
        EXPECT_NEAR(measured, expected, tolerance) << what;
    }
}

// Signals whose figures the loudness standard fixes (to 0.1 LU), on the channel layouts the mix
// has: a front channel counts fully, a surround by +1.5 dB, the low-frequency channel not at all.
TEST(MixMeters, MeasuresTheStandardsSines) {
    struct Case {
        const char* name;
        std::vector<double> levels;  // per channel
        double loudness;             // integrated, highest momentary and short-term, LUFS
        double truePeak;             // dBTP
    };
    const std::vector<Case> cases = {
        {"stereo at -23 dBFS", {-23, -23}, -23.0, -23.0},
        {"left alone at -23 dBFS", {-23, kSilent}, -26.0, -23.0},
        {"stereo at -6 dBFS", {-6, -6}, -6.0, -6.0},
        {"quad, rear left alone", {kSilent, kSilent, -23, kSilent}, -24.5, -23.0},
        {"quad, front right alone", {kSilent, -23, kSilent, kSilent}, -26.0, -23.0},
        {"5.1, centre alone", {kSilent, kSilent, -23, kSilent, kSilent, kSilent}, -26.0, -23.0},
        {"5.1, rear right alone", {kSilent, kSilent, kSilent, kSilent, kSilent, -23}, -24.5, -23.0},
        {"5.1, low frequencies alone",
         {kSilent, kSilent, kSilent, -23, kSilent, kSilent},
         kSilent,
         -23.0},
        {"5.1, every channel at -30 dBFS",
         {-30, -30, -30, -30, -30, -30},
         -30 + 10 * std::log10(3 + 2 * 1.41) - 3,
         -30.0},
        {"silence", {kSilent, kSilent}, kSilent, kSilent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int channels = int(c.levels.size());
        std::vector<short> frames;
        appendSine(c.levels, 20, &frames);
        const MixMeasurements m = measure(frames, channels);
        EXPECT_EQ(m.frames, std::uint64_t(20 * kRate));
        expectLevel(m.loudness.integrated, c.loudness, 0.1, "integrated");
        expectLevel(m.loudness.highestMomentary, c.loudness, 0.1, "highest momentary");
        expectLevel(m.loudness.highestShortTerm, c.loudness, 0.1, "highest short-term");
        EXPECT_NEAR(m.loudness.range, 0, 0.1);
        expectLevel(m.loudness.truePeak, c.truePeak, 0.2, "true peak");
        EXPECT_EQ(m.clippedSamples, 0u);
        EXPECT_TRUE(m.firstClipTimes.empty());
        ASSERT_EQ(m.channels.size(), c.levels.size());
        for (std::size_t ch = 0; ch < c.levels.size(); ++ch) {
            const double crest =
                std::isfinite(c.levels[ch]) ? 32768 * std::pow(10.0, c.levels[ch] / 20) : 0;
            EXPECT_NEAR(m.channels[ch].rms(), crest / std::sqrt(2.0), 1.0) << "channel " << ch;
            EXPECT_NEAR(m.channels[ch].peak(), crest, 0.005 * crest + 1) << "channel " << ch;
        }
    }
}

// The loudness range standard's cases: a programme at two levels for 20 s each spans their
// difference; the short-term curve, its buckets merged far below its readings, shows each.
TEST(MixMeters, LoudnessRangeAndCurveFollowTheLevels) {
    struct Case {
        double first, second;
    };
    for (const Case& c : {Case{-20, -30}, Case{-20, -15}, Case{-40, -20}}) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        std::vector<short> frames;
        appendSine({c.first, c.first}, 20, &frames);
        appendSine({c.second, c.second}, 20, &frames);
        MixMeters meters(kRate, standardChannelWeights(2), 16);
        meters.add(frames.data(), frames.size() / 2);
        const Loudness loudness = meters.measurements().loudness;
        EXPECT_NEAR(loudness.range, std::abs(c.first - c.second), 1.0);
        EXPECT_NEAR(loudness.highestShortTerm, std::max(c.first, c.second), 0.1);

        const std::vector<BoundedSeries::Point> curve = meters.shortTermCurve().points();
        ASSERT_LE(curve.size(), 16u);
        ASSERT_GE(curve.size(), 8u);
        for (const BoundedSeries::Point& point : curve) {
            const double seconds = double(point.start) / kRate;
            const double end = double(point.start + meters.shortTermCurve().step()) / kRate;
            // A short-term level takes 3 s to follow a change, and to rise from the start.
            if (seconds >= 3 && end <= 20) {
                EXPECT_NEAR(loudnessOfEnergy(point.mean), c.first, 0.2) << seconds;
            }
            if (seconds >= 23) {
                EXPECT_NEAR(loudnessOfEnergy(point.mean), c.second, 0.2) << seconds;
            }
        }
    }
}

TEST(MixMeters, CountsSamplesHeldAtTheLimits) {
    // Every sample of a square driven past full scale is held, in one run from the start; its
    // true peak lies above full scale, between the samples.
    const std::vector<short> square = clippedSquare(2, 2);
    const MixMeasurements held = measure(square, 2);
    EXPECT_EQ(held.clippedSamples, square.size());
    EXPECT_EQ(held.firstClipTimes, std::vector<std::uint64_t>{0});
    EXPECT_GT(held.loudness.truePeak, 0.0);
    EXPECT_LT(held.loudness.truePeak, 3.0);

    // A sine driven past full scale on the right only is cut on every crest, up and down: a run
    // every half period.
    std::vector<short> cut;
    appendSine({-12, 6}, 1, &cut);
    const MixMeasurements crests = measure(cut, 2);
    EXPECT_GT(crests.clippedSamples, 0u);
    EXPECT_LT(crests.clippedSamples, cut.size() / 2);
    std::uint64_t expected = 0;
    for (std::size_t i = 1; i < cut.size(); i += 2)
        expected += cut[i] == 32767 || cut[i] == -32768 ? 1 : 0;
    EXPECT_EQ(crests.clippedSamples, expected);
    ASSERT_EQ(crests.firstClipTimes.size(), kClipTimesKept);
    const double halfPeriod = kRate / kTone / 2;
    for (std::size_t i = 1; i < kClipTimesKept; ++i) {
        const double apart = double(crests.firstClipTimes[i] - crests.firstClipTimes[i - 1]);
        EXPECT_NEAR(apart, halfPeriod, 1.0) << "time " << i;
    }
    EXPECT_GT(crests.loudness.truePeak, -0.1);

    // A sample one step inside the limits is not held.
    const std::vector<short> inside = {32766, -32767, -32767, 32766};
    EXPECT_EQ(measure(inside, 2).clippedSamples, 0u);
}

// The pieces the mix comes in change no figure.
TEST(MixMeters, PiecesOfAnySizeMeasureAlike) {
    std::vector<short> frames;
    appendSine({-20, -26}, 5, &frames);
    appendSine({-3, 6}, 0.5, &frames);
    appendSine({-40, -40}, 5, &frames);
    const MixMeasurements whole = measure(frames, 2, frames.size());
    for (std::size_t piece : {1, 512, 2205, 4096}) {
        SCOPED_TRACE(piece);
        const MixMeasurements pieces = measure(frames, 2, piece);
        EXPECT_EQ(pieces.loudness.integrated, whole.loudness.integrated);
        EXPECT_EQ(pieces.loudness.range, whole.loudness.range);
        EXPECT_EQ(pieces.loudness.highestMomentary, whole.loudness.highestMomentary);
        EXPECT_EQ(pieces.loudness.highestShortTerm, whole.loudness.highestShortTerm);
        EXPECT_EQ(pieces.loudness.truePeak, whole.loudness.truePeak);
        EXPECT_EQ(pieces.clippedSamples, whole.clippedSamples);
        EXPECT_EQ(pieces.firstClipTimes, whole.firstClipTimes);
    }
}

// Asked for the integrated loudness alone, a meter measures it as the whole meter does, and
// gives no figure it did not measure.
TEST(LoudnessMeter, MeasuresTheIntegratedLoudnessAlone) {
    std::vector<short> frames;
    appendSine({-20, -20}, 10, &frames);
    appendSine({kSilent, -33}, 10, &frames);
    LoudnessMeter whole(kRate, standardChannelWeights(2), 16);
    LoudnessMeter alone(kRate, standardChannelWeights(2), 16, LoudnessDetail::kIntegratedOnly);
    for (std::size_t f = 0; f < frames.size() / 2; f += 1000) {
        const std::size_t count = std::min<std::size_t>(1000, frames.size() / 2 - f);
        whole.add(frames.data() + 2 * f, count);
        alone.add(frames.data() + 2 * f, count);
    }
    EXPECT_EQ(alone.loudness().integrated, whole.loudness().integrated);
    EXPECT_TRUE(std::isnan(alone.loudness().range));
    EXPECT_TRUE(std::isnan(alone.loudness().highestMomentary));
    EXPECT_TRUE(std::isnan(alone.loudness().highestShortTerm));
    EXPECT_TRUE(std::isnan(alone.loudness().truePeak));
    EXPECT_TRUE(alone.shortTermCurve().points().empty());
}

TEST(MixMeters, RefusesWhatItCannotMeasure) {
    EXPECT_FALSE(MixMeters(kRate, {}).valid());
    EXPECT_FALSE(MixMeters(0, standardChannelWeights(2)).valid());
    MixMeters none(kRate, {});
    EXPECT_FALSE(none.error().empty());
    const short frame[2] = {32767, 0};
    none.add(frame, 1);  // measures nothing, and does not crash
    EXPECT_TRUE(std::isinf(none.measurements().loudness.integrated));
}

TEST(ChannelWeights, FollowTheStandardsLayouts) {
    using W = ChannelWeight;
    EXPECT_EQ(standardChannelWeights(2), (std::vector<W>{W::kFront, W::kFront}));
    EXPECT_EQ(standardChannelWeights(4),
              (std::vector<W>{W::kFront, W::kFront, W::kSurround, W::kSurround}));
    EXPECT_EQ(standardChannelWeights(6),
              (std::vector<W>{W::kFront, W::kFront, W::kFront, W::kExcluded, W::kSurround,
                              W::kSurround}));
    struct Case {
        int angle;
        W weight;
    };
    for (const Case& c :
         {Case{0, W::kFront}, Case{30, W::kFront}, Case{59, W::kFront}, Case{60, W::kSurround},
          Case{110, W::kSurround}, Case{120, W::kSurround}, Case{121, W::kFront},
          Case{180, W::kFront}, Case{250, W::kSurround}, Case{300, W::kSurround},
          Case{330, W::kFront}, Case{470, W::kSurround}, Case{-1, W::kExcluded}}) {
        EXPECT_EQ(channelWeightAt(c.angle), c.weight) << c.angle;
    }
}

}  // namespace
