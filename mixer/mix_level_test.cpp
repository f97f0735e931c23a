#include "mixer/mix_level.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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
    explicit SteadyChunk(std::int16_t value, int channels = mixerOutputChannels())
        : samples(std::size_t(kDefaultMixerRate) / 10 * std::size_t(channels), value) {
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

// Every sample of the mix as it leaves the mixer, whatever its channels, up to a bound.
class RawCapture {
public:
    RawCapture() {
        samples.reserve(kLimit);
        Mix_SetPostMix(keep, this);
    }
    ~RawCapture() { stop(); }
    void stop() { Mix_SetPostMix(nullptr, nullptr); }  // under the audio lock
    bool waitForSamples(std::size_t count) {
        const Uint32 start = SDL_GetTicks();
        while (kept < count) {
            if (SDL_GetTicks() - start > 20000) return false;
            SDL_Delay(1);
        }
        return true;
    }
    std::size_t keptSamples() const { return kept; }
    std::vector<std::int16_t> samples;  // for the test's thread once stopped

private:
    static constexpr std::size_t kLimit = 4000000;
    static void keep(void* self, Uint8* stream, int bytes) {
        RawCapture* capture = static_cast<RawCapture*>(self);
        const std::int16_t* mixed = reinterpret_cast<const std::int16_t*>(stream);
        for (int i = 0; i < bytes / 2 && capture->samples.size() < kLimit; ++i) {
            capture->samples.push_back(mixed[i]);
        }
        capture->kept = capture->samples.size();
    }
    std::atomic<std::size_t> kept{0};
};

// With six output channels every sample of a frame takes the frame's level, and a fade lasts its
// frames, not its samples.
TEST(MixLevelChannelsTest, EveryChannelOfAFrameTakesTheFramesLevel) {
    constexpr int kChannels = 6;
    constexpr std::size_t kFade = kDefaultMixerRate / 10;
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_EQ(Mix_OpenAudio(kDefaultMixerRate, kMixerFormat, kChannels, kMixerBufferFrames), 0)
        << SDL_GetError();
    {
        SteadyChunk steady(16000, kChannels);
        ASSERT_TRUE(steady.play());
        MixLevel level;
        level.gainDb = -6;
        level.fadeInFrames = kFade;
        ASSERT_TRUE(startMixLevel(level)) << SDL_GetError();
        RawCapture capture;
        ASSERT_TRUE(capture.waitForSamples(3 * kMixerBufferFrames * kChannels));
        beginFadeIn();
        ASSERT_TRUE(capture.waitForSamples(capture.keptSamples() + 4 * kFade * kChannels));
        capture.stop();
        const std::vector<std::int16_t>& mix = capture.samples;
        const std::int16_t whole = std::int16_t(std::lround(16000 * std::pow(10.0, -6.0 / 20)));

        ASSERT_EQ(mix.size() % kChannels, 0u);
        for (std::size_t frame = 0; frame < mix.size(); frame += kChannels) {
            for (int c = 1; c < kChannels; ++c) ASSERT_EQ(mix[frame + c], mix[frame]) << frame;
        }
        const auto rising = std::find_if(mix.begin(), mix.end(), [](std::int16_t s) { return s; });
        const auto risen = std::find(mix.begin(), mix.end(), whole);
        ASSERT_NE(risen, mix.end());
        // The first and last few frames of the fade round to silence and to the whole level.
        const std::size_t fadeFrames = std::size_t(risen - rising) / kChannels;
        EXPECT_LE(fadeFrames, kFade);
        EXPECT_GE(fadeFrames, kFade - 30);
        EXPECT_TRUE(std::all_of(risen, mix.end(), [&](std::int16_t s) { return s == whole; }));
        stopMixLevel();
    }
    Mix_CloseAudio();
    SDL_Quit();
}

}  // namespace
