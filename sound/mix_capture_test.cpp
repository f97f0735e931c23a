/*
 * Runs a capture on a real mixer and judges the WAV file by a second recording of the same mix,
 * which SDL's disk driver makes. The first test plays a looping tone until the limit ends the
 * capture, closes file and mixer, then looks for the captured frames inside the raw recording. The
 * second checks that a path that cannot be opened is refused.
 */
#include "sound/mix_capture.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sound/mixer_settings.h"
#include "tests/audio_analysis.h"
#include "tests/mixer_fixture.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

// Samples come back interleaved; a file holding fewer frames than its header states gives false.
bool readWav(const std::string& path, SF_INFO* info, std::vector<std::int16_t>* samples) {
    *info = SF_INFO{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, info);
    if (file == nullptr) return false;
    samples->resize(std::size_t(info->frames * info->channels));
    const sf_count_t read = sf_readf_short(file, samples->data(), info->frames);
    sf_close(file);
    return read == info->frames;
}

// The mix written to the WAV file is what the mixer put out: a run of the disk driver's raw
// recording of the same mix, starting on a buffer, cut at the limit.
TEST(MixCaptureTest, WritesWhatTheMixerPutOutUpToItsLimit) {
    TempDir dir;
    const std::string raw = dir.file("raw");
    const std::string wav = dir.file("capture.wav");
    // 20 * 512 + 100 = 10340 frames, so the 21st buffer must be cut to its first 100.
    const std::uint64_t limit = 20 * kMixerBufferFrames + 100;
    {
        DiskAudioRecording disk(raw, 0);
        ASSERT_TRUE(openMixer());
        Mix_Chunk* chunk = nullptr;
        ASSERT_TRUE(writeWav(dir.file("sine.wav"), sineWave(440, 300)));
        chunk = Mix_LoadWAV(dir.file("sine.wav").c_str());
        ASSERT_NE(chunk, nullptr);
        // Looped without end, since 300 ms is only 6615 frames at 22050 Hz, short of the limit.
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

    SF_INFO info;
    std::vector<std::int16_t> captured;
    ASSERT_TRUE(readWav(wav, &info, &captured));
    EXPECT_EQ(info.samplerate, kDefaultMixerRate);
    EXPECT_EQ(info.channels, kMixerOutputChannels);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_EQ(std::uint64_t(info.frames), limit);

    StereoRecording recording;
    ASSERT_TRUE(readRawStereo(raw, &recording));
    bool found = false;
    // Captures begin on a whole buffer, so only offsets 0, 512, 1024 and so on can match.
    for (std::size_t start = 0; !found && start + limit <= recording.frames();
         start += kMixerBufferFrames) {
        found = true;
        for (std::size_t i = 0; found && i < limit; ++i) {
            found = recording.left[start + i] == captured[2 * i] &&
                    recording.right[start + i] == captured[2 * i + 1];
        }
    }
    EXPECT_TRUE(found);
    // Silence would match silence at any offset, so the mix must be audible.
    EXPECT_GT(peak(recording.left, 0, recording.frames()), 1000);
}

TEST(MixCaptureTest, AFileThatCannotBeWrittenIsRefusedWithItsReason) {
    // Without an open mixer the refusal would come before the path is tried.
    ASSERT_TRUE(openMixer());
    TempDir dir;
    std::string error;
    EXPECT_FALSE(startMixCapture(dir.file("missing/capture.wav"), 0, nullptr, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(mixCaptureRunning());
    closeMixer();
}

}  // namespace
