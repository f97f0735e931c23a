#include "mixer/mix_capture.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "mixer/mixer_settings.h"
#include "mixer/sdl_library.h"
#include "tests/audio_analysis.h"
#include "tests/mixer_fixture.h"
#include "tests/temp_dir.h"

namespace {

// The mix written to the WAV file is what the mixer put out: a run of the disk driver's raw
// recording of the same mix, starting on a buffer, cut at the limit.
TEST(MixCaptureTest, WritesWhatTheMixerPutOutUpToItsLimit) {
    TempDir dir;
    const std::string raw = dir.file("raw");
    const std::string wav = dir.file("capture.wav");
    const std::uint64_t limit = 20 * kMixerBufferFrames + 100;
    {
        DiskAudioRecording disk(raw, 0);
        ASSERT_TRUE(openMixer());
        // 300 ms of a 440 Hz sine in the mixer's own format, looped.
        std::vector<std::int16_t> sine(std::size_t(kDefaultMixerRate) * 3 / 10 * 2);
        for (std::size_t i = 0; i < sine.size(); ++i) {
            sine[i] =
                std::int16_t(16000 * std::sin(2 * M_PI * 440 * double(i / 2) / kDefaultMixerRate));
        }
        Mix_Chunk* chunk =
            Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(sine.data()), Uint32(sine.size() * 2));
        ASSERT_NE(chunk, nullptr);
        ASSERT_NE(Mix_PlayChannel(-1, chunk, -1), -1);

        std::string error;
        ASSERT_TRUE(startMixCapture(wav, limit, nullptr, &error)) << error;
        const Uint32 begin = SDL_GetTicks();
        while (mixCaptureRunning() && SDL_GetTicks() - begin < 30000) SDL_Delay(1);
        EXPECT_FALSE(mixCaptureRunning());
        EXPECT_EQ(mixCaptureFrames(), limit);
        stopMixCapture();
        closeMixer();
        Mix_FreeChunk(chunk);
    }

    StereoRecording captured;
    int rate = 0;
    ASSERT_TRUE(readStereoFile(wav, &captured, &rate));
    EXPECT_EQ(rate, kDefaultMixerRate);
    ASSERT_EQ(captured.frames(), limit);
    // The classic SDL 1.2's disk driver writes the mix as it is. The compatibility layer over
    // SDL 2 converts it to its device's rate first (44100 Hz), so its file is no mix to compare.
    if (!linkedSdlLibrary().isCompatibilityLayer()) {
        StereoRecording recording;
        ASSERT_TRUE(readRawStereo(raw, &recording));
        EXPECT_TRUE(containsRun(recording, captured, kMixerBufferFrames));
    }
    EXPECT_GT(peak(captured.left, 0, captured.frames()), 1000);
}

TEST(MixCaptureTest, AFileThatCannotBeWrittenIsRefusedWithItsReason) {
    ASSERT_TRUE(openMixer());
    TempDir dir;
    std::string error;
    EXPECT_FALSE(startMixCapture(dir.file("missing/capture.wav"), 0, nullptr, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(mixCaptureRunning());
    closeMixer();
}

// A write that falls short (here the file size limit; a full disk alike) ends the capture, and
// stopping says so rather than passing an incomplete take off as complete.
TEST(MixCaptureTest, AWriteThatFallsShortIsReportedWhenTheCaptureStops) {
    ASSERT_TRUE(openMixer());
    TempDir dir;
    struct sigaction ignore = {};
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved = {};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;  // about 16,000 frames: the second write of the mix passes it
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    std::string error;
    EXPECT_TRUE(startMixCapture(dir.file("capture.wav"), 0, nullptr, &error)) << error;
    const Uint32 begin = SDL_GetTicks();
    while (mixCaptureRunning() && SDL_GetTicks() - begin < 30000) SDL_Delay(1);
    EXPECT_FALSE(mixCaptureRunning());
    EXPECT_FALSE(stopMixCapture(&error));
    EXPECT_FALSE(error.empty());

    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    closeMixer();
}

}  // namespace
