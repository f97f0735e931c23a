// The engine places stereo notes as SDL_mixer's own position effect does, to the bit: the same
// samples played on a mixer channel with Mix_SetPosition and placed by placementFor come out
// equal, at every angle and across distances, over the whole range of sample values.
#include "mixer/speaker_placement.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mixer/mixer_settings.h"
#include "tests/audio_analysis.h"

namespace {

std::vector<std::int16_t> captured;  // the post-mix's, under the audio lock
bool capturing = false;

void keepMix(void*, Uint8* stream, int bytes) {
    if (!capturing) return;
    const std::int16_t* samples = reinterpret_cast<const std::int16_t*>(stream);
    captured.insert(captured.end(), samples, samples + bytes / 2);
}

// Every 16th value of the range on the left, its mirror on the right, so that a swap of the
// sides shows.
std::vector<std::int16_t> rampFrames() {
    std::vector<std::int16_t> frames;
    for (int value = -32768; value <= 32767; value += 16) {
        frames.push_back(std::int16_t(value));
        frames.push_back(std::int16_t(-1 - value));
    }
    frames.push_back(32767);
    frames.push_back(-32768);
    return frames;
}

// What SDL_mixer's channel makes of frames at the position, mixed onto silence.
std::vector<std::int16_t> mixedBySdl(std::vector<std::int16_t>& frames, short angle,
                                     unsigned char distance) {
    Mix_Chunk* chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(frames.data()),
                                         Uint32(frames.size() * sizeof(std::int16_t)));
    SDL_LockAudio();
    captured.clear();
    const int channel = Mix_PlayChannelTimed(-1, chunk, 0, -1);
    const bool placed = channel != -1 && Mix_SetPosition(channel, angle, distance) != 0;
    capturing = true;
    SDL_UnlockAudio();
    EXPECT_TRUE(placed) << angle << " " << int(distance);
    const Uint32 giveUp = SDL_GetTicks() + 10000;
    for (;;) {
        SDL_LockAudio();
        const bool done = captured.size() >= frames.size() && Mix_Playing(channel) == 0;
        SDL_UnlockAudio();
        if (done || SDL_GetTicks() > giveUp) break;
        SDL_Delay(1);
    }
    SDL_LockAudio();
    capturing = false;
    std::vector<std::int16_t> mixed(
        captured.begin(),
        captured.begin() + std::ptrdiff_t(std::min(captured.size(), frames.size())));
    SDL_UnlockAudio();
    Mix_FreeChunk(chunk);
    return mixed;
}

TEST(SpeakerPlacementTest, StereoIsWhatMixSetPositionMakesToTheBit) {
    DiskAudioRecording disk("/dev/null", 0);  // as fast as the machine mixes
    ASSERT_NE(SDL_Init(SDL_INIT_AUDIO), -1) << SDL_GetError();
    ASSERT_NE(Mix_OpenAudio(kDefaultMixerRate, kMixerFormat, 2, kMixerBufferFrames), -1)
        << SDL_GetError();
    Mix_AllocateChannels(1);
    Mix_SetPostMix(keepMix, nullptr);
    std::vector<short> angles;
    for (int angle = 0; angle < 360; ++angle) angles.push_back(short(angle));
    for (int angle : {-1, -90, -181, -359, -370, 360, 450, 719, 32767, -32768})
        angles.push_back(short(angle));
    std::vector<std::int16_t> ramp = rampFrames();
    int mismatches = 0;
    for (const short angle : angles) {
        for (const unsigned char distance : {0, 1, 100, 128, 254, 255}) {
            // Every angle at the near and far ends and half way; the others at a few.
            if (distance != 0 && distance != 128 && distance != 255 && angle % 15 != 0) continue;
            std::vector<std::int16_t> expected = mixedBySdl(ramp, angle, distance);
            ASSERT_EQ(expected.size(), ramp.size()) << angle << " " << int(distance);
            std::vector<std::int16_t> placed = ramp;
            const NotePlacement placement = placementFor(angle, distance);
            placeFrames(placement, placed.data(), int(placed.size() / 2));
            if (placed != expected && ++mismatches <= 5)
                ADD_FAILURE() << "angle " << angle << ", distance " << int(distance);
        }
    }
    EXPECT_EQ(mismatches, 0);
    Mix_SetPostMix(nullptr, nullptr);
    Mix_CloseAudio();
    SDL_Quit();
}

}  // namespace
