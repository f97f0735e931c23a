// Notes queued for the mixer's thread land on their frame, measured on the mixer's own output,
// captured after the mix.
#include "mixer/scheduled_starts.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mixer/chunk_views.h"
#include "mixer/mixer_clock.h"
#include "mixer/mixer_engine.h"
#include "mixer/mixer_settings.h"
#include "mixer/monotonic_time.h"
#include "tests/audio_analysis.h"
#include "tests/capture_stdout.h"

namespace {

// A click as the loader keeps a sound: lead silence, then kClickFrames of a constant level on
// both sides, with a chunk over the click.
constexpr int kClickFrames = 40;
constexpr std::int16_t kLevel = 12000;
struct Click {
    std::vector<std::int16_t> samples;
    Mix_Chunk* chunk;

    Click() : samples(std::size_t(kLeadSilenceFrames + kClickFrames) * 2, 0) {
        for (std::size_t i = kLeadSilenceFrames * 2; i < samples.size(); ++i) samples[i] = kLevel;
        chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(samples.data() + kLeadSilenceFrames * 2),
                                  kClickFrames * 4);
    }
    ~Click() {
        SDL_LockAudio();
        mixerRecordPool().haltViewsOf(chunk);
        SDL_UnlockAudio();
        Mix_FreeChunk(chunk);
    }
};

bool openMixerAt(int rate) {
    if (SDL_Init(SDL_INIT_AUDIO) == -1) return false;
    if (Mix_OpenAudio(rate, kMixerFormat, mixerOutputChannels(), kMixerBufferFrames) == -1) {
        SDL_Quit();
        return false;
    }
    Mix_AllocateChannels(kMixerChannels);
    return startMixerEngine();
}

void closeMixerNow() {
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    SDL_Quit();
}

struct Planned {
    std::int64_t frame;
    bool onTheRight;  // angle 90; else angle 0, on both sides
};

TEST(MixerClockTest, NotesStartOnTheirFrameOnBothSidesAndAt90DegreesOnTheRightOnly) {
    for (int rate : {22050, 44100, 48000, 11025}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        ASSERT_TRUE(openMixerAt(rate)) << SDL_GetError();
        {
            Click click;
            ASSERT_TRUE(waitForStreamFrame(4 * kMixerBufferFrames));  // past the device's burst
            MixCapture capture(rate);
            // A click every 100 ms, and a second one at 90 degrees 5 ms after it, from a start
            // that falls on no buffer's edge, all queued at once up to 1.3 s ahead: the mixer's
            // thread makes each start in the buffer that holds its frame.
            const std::int64_t origin = mixerClock().mixedFrames() + 8 * kMixerBufferFrames + 777;
            std::vector<Planned> planned;
            for (std::uint64_t beat = 0; beat < 12; ++beat) {
                const std::int64_t frame = origin + framesInMillis(beat * 100, rate);
                planned.push_back(Planned{frame, false});
                planned.push_back(Planned{frame + framesInMillis(5, rate), true});
            }
            const std::string name = "click";
            const std::int64_t lateBefore = lateStarts();
            for (std::size_t i = 0; i < planned.size(); ++i) {
                scheduleChunk(*click.chunk, planned[i].frame, planned[i].onTheRight ? 90 : 0, 0,
                              &name, StartOrder{0, 0, std::uint32_t(i)});
            }
            ASSERT_TRUE(waitForStreamFrame(planned.back().frame + 2 * kMixerBufferFrames));
            capture.stop();

            EXPECT_EQ(scheduledStarts(), 0);
            EXPECT_EQ(lateStarts(), lateBefore);
            for (std::size_t i = 0; i < planned.size(); ++i) {
                const Planned& note = planned[i];
                // From the frame before the note to the end of its click, alone in its window.
                ASSERT_GT(note.frame, capture.firstFrame());
                EXPECT_EQ(capture.nextSound(note.frame - 1), note.frame) << "note " << i;
                int leftSounding = 0, rightSounding = 0;
                for (std::int64_t f = note.frame; f < note.frame + kClickFrames; ++f) {
                    if (capture.at(f, 0) != 0) ++leftSounding;
                    if (capture.at(f, 1) != 0) ++rightSounding;
                }
                EXPECT_EQ(rightSounding, kClickFrames) << "note " << i;
                EXPECT_EQ(leftSounding, note.onTheRight ? 0 : kClickFrames) << "note " << i;
                if (!note.onTheRight) {
                    EXPECT_EQ(capture.at(note.frame, 0), kLevel) << "note " << i;
                }
            }
        }
        closeMixerNow();
    }
}

TEST(MixerClockTest, TheClockFollowsTheMixedFramesAndNextBufferStartsUnshifted) {
    ASSERT_TRUE(openMixerAt(kDefaultMixerRate)) << SDL_GetError();
    {
        Click click;
        ASSERT_TRUE(waitForStreamFrame(20 * kMixerBufferFrames));
        const StreamClock& clock = mixerClock();
        EXPECT_EQ(clock.rate(), kDefaultMixerRate);
        EXPECT_EQ(clock.mixedFrames() % kMixerBufferFrames, 0);
        // The stream reaches a frame a buffer ahead within a few buffers from now.
        const std::int64_t ahead = clock.mixedFrames() + kMixerBufferFrames;
        const std::int64_t wait = clock.microsAtFrame(ahead) - monotonicMicros();
        EXPECT_GT(wait, -100000);
        EXPECT_LT(wait, 200000);
        // Without a frame, the whole view is the chunk itself: no lead, nothing late.
        const std::int64_t lateBefore = lateStarts();
        SDL_LockAudio();  // held, so the click cannot end before it is looked at
        const int channel = startChunk(*click.chunk, kNextBuffer, 0, 0).channel;
        Mix_Chunk* playing = channel >= 0 && Mix_Playing(channel) ? Mix_GetChunk(channel) : nullptr;
        SDL_UnlockAudio();
        ASSERT_NE(playing, nullptr);
        EXPECT_EQ(playing->abuf, click.chunk->abuf);
        EXPECT_EQ(playing->alen, click.chunk->alen);
        EXPECT_EQ(lateStarts(), lateBefore);
    }
    closeMixerNow();
}

TEST(MixerClockTest, StartsDueInOneBufferGoInTheirOrderAndARefusedOnePrintsLaterOffTheMixer) {
    ASSERT_TRUE(openMixerAt(kDefaultMixerRate)) << SDL_GetError();
    {
        Click click;
        ASSERT_TRUE(waitForStreamFrame(4 * kMixerBufferFrames));
        Mix_AllocateChannels(1);
        MixCapture capture;
        // Two starts in one buffer, queued against their order: the first in order takes the only
        // channel, and the mixer refuses the other with its own words, printed off its thread.
        const std::string first = "first.wav", second = "second.wav";
        const std::int64_t buffer = mixerClock().mixedFrames() + 8 * kMixerBufferFrames;
        CaptureStdout output;
        scheduleChunk(*click.chunk, buffer + 10, 0, 0, &second, StartOrder{1, 0, 0});
        scheduleChunk(*click.chunk, buffer + 100, 0, 0, &first, StartOrder{0, 3, 7});
        ASSERT_TRUE(waitForStreamFrame(buffer + 2 * kMixerBufferFrames));
        capture.stop();
        EXPECT_EQ(capture.nextSound(capture.firstFrame()), buffer + 100);
        EXPECT_EQ(output.text(), "");
        printRefusedStarts();
        const std::string text = output.text();
        EXPECT_EQ(text.rfind("second.wav : Unable to play channel : ", 0), 0u) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        Mix_AllocateChannels(kMixerChannels);
    }
    closeMixerNow();
}

}  // namespace
