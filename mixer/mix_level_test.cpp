#include "mixer/mix_level.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mixer/mixer_clock.h"
#include "mixer/mixer_settings.h"
#include "tests/audio_analysis.h"
#include "tests/mixer_fixture.h"

namespace {

using MixLevelTest = MixerTest;

// A constant sample on both sides, looped, in the mixer's own format: unpositioned, the mixer
// leaves it as it is, so every frame of the mix shows the level it was given.
class SteadyChunk {
public:
    explicit SteadyChunk(std::int16_t value)
        : samples(std::size_t(kDefaultMixerRate) / 10 * kMixerOutputChannels, value) {
        chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(samples.data()),
                                  Uint32(samples.size() * sizeof(std::int16_t)));
    }
    ~SteadyChunk() {
        Mix_HaltChannel(-1);
        Mix_FreeChunk(chunk);
    }
    bool play() { return chunk != nullptr && Mix_PlayChannel(-1, chunk, -1) != -1; }

private:
    std::vector<std::int16_t> samples;
    Mix_Chunk* chunk = nullptr;
};

// The curve the guide states for a fade in; a fade out follows it backwards.
double raisedCosine(double x) { return (1 - std::cos(M_PI * x)) / 2; }

bool waitForFadeOut(int timeoutMs = 20000) {
    const Uint32 start = SDL_GetTicks();
    while (!fadeOutEnded()) {
        if (SDL_GetTicks() - start > Uint32(timeoutMs)) return false;
        SDL_Delay(1);
    }
    return true;
}

// Every sample of the mix is the mixed one times the gain, rounded and saturated; 0 dB leaves it.
TEST_F(MixLevelTest, AGainScalesEverySampleAndSaturates) {
    struct Case {
        double gainDb;
        std::int16_t value;
    };
    const Case cases[] = {{0, 16000}, {-6, 16000}, {-6, -16001}, {3, 12345},
                          {6, 20000}, {6, -20000}, {-96, 16000}};
    ASSERT_TRUE(startMixerClock()) << SDL_GetError();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.gainDb) + " dB on " + std::to_string(c.value));
        SteadyChunk steady(c.value);
        ASSERT_TRUE(steady.play());
        MixLevel level;
        level.gainDb = c.gainDb;
        ASSERT_TRUE(startMixLevel(level)) << SDL_GetError();
        ASSERT_TRUE(waitForMixedBuffers(1));  // the effect is on from this buffer on
        MixCapture capture;
        ASSERT_TRUE(capture.waitForBuffers(4));
        const StereoRecording mix = capture.stop();
        stopMixLevel();

        const double wanted =
            std::max(-32768.0, std::min(32767.0, c.value * std::pow(10.0, c.gainDb / 20)));
        ASSERT_GT(mix.frames(), 0u);
        int worst = 0;
        for (std::size_t i = 0; i < mix.frames(); ++i) {
            worst = std::max(worst, int(std::ceil(std::abs(mix.left[i] - wanted))));
            worst = std::max(worst, int(std::ceil(std::abs(mix.right[i] - wanted))));
        }
        EXPECT_LE(worst, c.gainDb == 0 ? 0 : 1);
    }
}

// The whole way of a steady mix: silent until the fade in begins, up the curve, whole to the bit,
// down the curve from within a buffer of the request, and silent after.
TEST_F(MixLevelTest, FadesFollowTheCurveAndEndInSilence) {
    constexpr std::int16_t kValue = 16000;
    constexpr std::int64_t kFade = kDefaultMixerRate / 5;
    constexpr std::int64_t kBuffer = kMixerBufferFrames;
    ASSERT_TRUE(startMixerClock()) << SDL_GetError();
    SteadyChunk steady(kValue);
    ASSERT_TRUE(steady.play());
    MixLevel level;
    level.fadeInFrames = kFade;
    level.fadeOutFrames = kFade;
    ASSERT_TRUE(startMixLevel(level)) << SDL_GetError();
    MixCapture capture(kRecordingRate, 30);
    ASSERT_TRUE(capture.waitForBuffers(3));
    const std::int64_t inAsked = mixerClock().mixedFrames();
    beginFadeIn();
    ASSERT_TRUE(waitForStreamFrame(inAsked + kFade + 4 * kBuffer));
    EXPECT_FALSE(fadeOutEnded());
    const std::int64_t outAsked = mixerClock().mixedFrames();
    beginFadeOut();
    ASSERT_TRUE(waitForFadeOut());
    ASSERT_TRUE(capture.waitForBuffers(3));
    capture.stop();
    stopMixLevel();

    const auto levelAt = [&](std::int64_t frame) { return capture.at(frame, 0) / double(kValue); };
    // Where each fade stands half way is known to a frame: the curve is steep there.
    std::int64_t inHalf = inAsked - kBuffer;
    while (inHalf < capture.endFrame() && levelAt(inHalf) < 0.5) ++inHalf;
    std::int64_t outHalf = outAsked - kBuffer;
    while (outHalf < capture.endFrame() && levelAt(outHalf) > 0.5) ++outHalf;
    const std::int64_t inStart = inHalf - kFade / 2;
    const std::int64_t outStart = outHalf + 1 - kFade / 2;
    EXPECT_LE(std::abs(inStart - inAsked), kBuffer);
    EXPECT_LE(std::abs(outStart - outAsked), kBuffer);

    ASSERT_LT(capture.firstFrame(), inStart);
    double worst = 0;
    for (std::int64_t frame = capture.firstFrame(); frame < capture.endFrame(); ++frame) {
        double wanted = 0;
        if (frame >= inStart + kFade && frame < outStart) {
            wanted = 1;
        } else if (frame >= inStart && frame < inStart + kFade) {
            wanted = raisedCosine(double(frame - inStart) / kFade);
        } else if (frame >= outStart && frame < outStart + kFade) {
            wanted = raisedCosine(1 - double(frame - outStart + 1) / kFade);
        }
        worst = std::max(worst, std::abs(levelAt(frame) - wanted));
        // Silence before and after, and the steady mix untouched in between, to the bit.
        if (wanted == 0 || wanted == 1) {
            ASSERT_EQ(capture.at(frame, 0), std::int16_t(wanted * kValue)) << frame;
            ASSERT_EQ(capture.at(frame, 1), std::int16_t(wanted * kValue)) << frame;
        }
    }
    EXPECT_LE(worst, 0.01);
    EXPECT_GE(capture.endFrame(), outStart + kFade + 2 * kBuffer);
}

}  // namespace
