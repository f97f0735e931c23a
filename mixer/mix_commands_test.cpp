// Commands steering the mix, taken by the mixer's thread at the start of a buffer, heard on the
// mixer's own output: songs' notes that do or do not start, and levels that ramp without a step and
// land on their factor.
#include "mixer/mix_commands.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "mixer/mix_level.h"
#include "mixer/mixer_clock.h"
#include "mixer/mixer_engine.h"
#include "mixer/mixer_settings.h"
#include "mixer/note_voices.h"
#include "mixer/scheduled_starts.h"
#include "mixer/song_levels.h"
#include "tests/audio_analysis.h"

namespace {

constexpr std::int16_t kLevel = 12000;

// A sound of frames of a constant level on both sides.
struct Tone {
    std::vector<std::int16_t> samples;
    Mix_Chunk* chunk;

    explicit Tone(int frames) : samples(std::size_t(frames) * 2, kLevel) {
        chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(samples.data()), Uint32(frames) * 4);
    }
    ~Tone() {
        SDL_LockAudio();
        mixerVoices().halt(chunk);
        SDL_UnlockAudio();
        Mix_FreeChunk(chunk);
    }
};

// Nothing steered, and the scene's frames those of the stream.
void restart() {
    resetMixCommands();
    setSceneOriginFrame(0);
}

class MixCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(SDL_Init(SDL_INIT_AUDIO), -1) << SDL_GetError();
        ASSERT_NE(Mix_OpenAudio(kDefaultMixerRate, kMixerFormat, 2, kMixerBufferFrames), -1)
            << SDL_GetError();
        Mix_AllocateChannels(kMixerChannels);
        ASSERT_TRUE(startMixerEngine()) << SDL_GetError();
        restart();
        enableSongLevels(true);
        ASSERT_TRUE(waitForStreamFrame(4 * kMixerBufferFrames));  // past the device's burst
    }
    void TearDown() override {
        enableSongLevels(false);
        resetMixCommands();
        stopMixLevel();
        Mix_HaltChannel(-1);
        Mix_CloseAudio();
        SDL_Quit();
    }
};

// Sends one command and waits for the frame it took effect on.
std::int64_t steer(MixCommandKind kind, int song, double factor = 1, std::int64_t ramp = 0) {
    static std::uint64_t ids = 0;
    MixCommand command;
    command.kind = kind;
    command.song = song;
    command.factor = factor;
    command.rampFrames = ramp;
    command.id = ++ids;
    if (!sendMixCommands(&command, 1)) return -1;
    const Uint32 start = SDL_GetTicks();
    TakenCommand taken;
    while (SDL_GetTicks() - start < 10000) {
        if (nextTakenCommand(&taken) && taken.id == command.id) return taken.frame;
        SDL_Delay(1);
    }
    return -1;
}

// Song 0's clicks sound on the left (and right), song 1's at 90 degrees on the right only, 5 ms
// later; both every 50 ms.
struct Clicks {
    std::vector<std::int64_t> frames[2];
};

Clicks scheduleClicks(const Tone& tone, std::int64_t origin, int beats) {
    static const std::string names[2] = {"left", "right"};
    Clicks clicks;
    for (int beat = 0; beat < beats; ++beat) {
        for (int song = 0; song < 2; ++song) {
            const std::int64_t frame =
                origin + framesInMillis(std::uint64_t(beat) * 50 + std::uint64_t(song) * 5,
                                        kDefaultMixerRate);
            scheduleChunk(*tone.chunk, frame, song == 0 ? 0 : 90, 0, &names[song], 0,
                          StartOrder{song, std::uint32_t(beat), 0});
            clicks.frames[song].push_back(frame);
        }
    }
    return clicks;
}

bool sounds(const MixCapture& capture, int song, std::int64_t frame) {
    return capture.at(frame + 2, song == 0 ? 0 : 1) != 0;
}

// Whether each song's notes start after a command (or two), decided on the frame it took effect.
TEST_F(MixCommandsTest, MuteSoloAndStopDecideWhichNotesStart) {
    struct Case {
        const char* name;
        std::vector<std::pair<MixCommandKind, int>> commands;
        bool soundsAfter[2];
    };
    const Case cases[] = {
        {"mute", {{MixCommandKind::kSongMute, 0}}, {false, true}},
        {"mute, unmute",
         {{MixCommandKind::kSongMute, 1}, {MixCommandKind::kSongUnmute, 1}},
         {true, true}},
        {"solo", {{MixCommandKind::kSongSolo, 1}}, {false, true}},
        {"solo, unsolo",
         {{MixCommandKind::kSongSolo, 1}, {MixCommandKind::kSongUnsolo, 1}},
         {true, true}},
        {"solo of a muted song",
         {{MixCommandKind::kSongMute, 1}, {MixCommandKind::kSongSolo, 1}},
         {false, false}},
        {"stop", {{MixCommandKind::kSongStop, 1}}, {true, false}},
        {"stop, start",
         {{MixCommandKind::kSongStop, 0}, {MixCommandKind::kSongStart, 0}},
         {true, true}},
    };
    Tone tone(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        MixCapture capture;
        const std::int64_t origin = mixerClock().mixedFrames() + 6 * kMixerBufferFrames;
        const Clicks clicks = scheduleClicks(tone, origin, 30);
        ASSERT_TRUE(waitForStreamFrame(origin + 10 * kMixerBufferFrames));
        std::int64_t frame = -1;
        for (const auto& [kind, song] : c.commands) {
            frame = steer(kind, song, 1, framesInMillis(50, kDefaultMixerRate));
            ASSERT_GE(frame, 0);
            EXPECT_EQ(frame % kMixerBufferFrames, 0);  // on a buffer's first frame
        }
        ASSERT_TRUE(waitForStreamFrame(clicks.frames[1].back() + 2 * kMixerBufferFrames));
        capture.stop();
        ASSERT_LT(frame, clicks.frames[0].back());
        for (int song = 0; song < 2; ++song) {
            for (std::int64_t click : clicks.frames[song]) {
                // The first command's frame lies before the last one's; notes in between may go
                // either way.
                if (click < origin + 10 * kMixerBufferFrames) {
                    EXPECT_TRUE(sounds(capture, song, click)) << song << " at " << click;
                } else if (click >= frame) {
                    EXPECT_EQ(sounds(capture, song, click), c.soundsAfter[song])
                        << song << " at " << click;
                }
            }
        }
    }
}

// A replay's command on a frame inside a buffer: the note before it starts, the one on it not.
TEST_F(MixCommandsTest, AScheduledCommandTakesEffectOnItsOwnFrame) {
    Tone tone(20);
    const std::int64_t at = mixerClock().mixedFrames() + 12 * kMixerBufferFrames + 100;
    MixCommand mute;
    mute.kind = MixCommandKind::kSongMute;
    mute.song = 0;
    mute.frame = at;
    mute.id = 7;
    scheduleMixCommands({mute});
    const std::string name = "note";
    MixCapture capture;
    scheduleChunk(*tone.chunk, at - 50, 0, 0, &name, 0, StartOrder{0, 0, 0});
    scheduleChunk(*tone.chunk, at, 0, 0, &name, 0, StartOrder{0, 0, 1});
    ASSERT_TRUE(waitForStreamFrame(at + 4 * kMixerBufferFrames));
    capture.stop();
    EXPECT_EQ(capture.nextSound(at - 60), at - 50);
    EXPECT_EQ(capture.nextSound(at - 25), -1);
    TakenCommand taken;
    ASSERT_TRUE(nextTakenCommand(&taken));
    EXPECT_EQ(taken.id, 7u);
    EXPECT_EQ(taken.frame, at);
}

// What a level does from the frame it is steered on: nothing before, a smooth way (no step more
// than the curve's steepest), and within one LSB of the factor once there.
void expectRamp(const MixCapture& capture, std::int64_t from, std::int64_t ramp, double factor) {
    const double wanted = kLevel * factor;
    const double steepest = M_PI / 2 * std::abs(kLevel - wanted) / double(ramp) + 1;
    for (std::int64_t frame = from - 200; frame < from; ++frame) {
        ASSERT_EQ(capture.at(frame, 0), kLevel) << frame;
    }
    for (std::int64_t frame = from; frame < from + ramp; ++frame) {
        ASSERT_LE(std::abs(capture.at(frame, 0) - capture.at(frame - 1, 0)), steepest) << frame;
    }
    for (std::int64_t frame = from + ramp; frame < capture.endFrame(); ++frame) {
        ASSERT_LE(std::abs(capture.at(frame, 0) - wanted), 1.0) << frame;
        ASSERT_EQ(capture.at(frame, 1), capture.at(frame, 0)) << frame;
    }
}

// A song's level, its ringing note included, and the whole mix's, each with a ramp and at once.
TEST_F(MixCommandsTest, LevelsRampSmoothlyAndLandWithinOneLsb) {
    struct Case {
        bool wholeMix;
        double db;
        int rampMs;
    };
    const Case cases[] = {{false, -12, 200}, {false, 6, 50}, {false, -96, 0},
                          {true, -6, 300},   {true, 3, 0},   {true, -20, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.wholeMix ? "mix " : "song ") + std::to_string(c.db) +
                     " dB over " + std::to_string(c.rampMs) + " ms");
        restart();
        MixLevel steered;
        steered.steered = true;
        ASSERT_TRUE(startMixLevel(steered)) << SDL_GetError();
        Tone tone(kDefaultMixerRate * 3);
        const std::string name = "long";
        const std::int64_t origin = mixerClock().mixedFrames() + 4 * kMixerBufferFrames;
        scheduleChunk(*tone.chunk, origin, 0, 0, &name, 0, StartOrder{3, 0, 0});
        ASSERT_TRUE(waitForStreamFrame(origin + 12 * kMixerBufferFrames));
        MixCapture capture;
        ASSERT_TRUE(capture.waitForBuffers(10));
        const std::int64_t ramp = framesInMillis(std::uint64_t(c.rampMs), kDefaultMixerRate);
        const double factor = gainFactor(c.db);
        const std::int64_t frame = steer(
            c.wholeMix ? MixCommandKind::kMixGain : MixCommandKind::kSongGain, 3, factor, ramp);
        ASSERT_GE(frame, 0);
        ASSERT_TRUE(waitForStreamFrame(frame + ramp + 8 * kMixerBufferFrames));
        capture.stop();
        ASSERT_LT(capture.firstFrame(), frame - 200);
        expectRamp(capture, frame, ramp, factor);
        stopMixLevel();
    }
}

// At unity nothing is changed, to the bit, whatever was steered before and back.
TEST_F(MixCommandsTest, ASongBackAtUnityIsLeftAsItWas) {
    Tone tone(kDefaultMixerRate * 2);
    const std::string name = "long";
    const std::int64_t origin = mixerClock().mixedFrames() + 4 * kMixerBufferFrames;
    scheduleChunk(*tone.chunk, origin, 0, 0, &name, 0, StartOrder{0, 0, 0});
    ASSERT_TRUE(waitForStreamFrame(origin + 2 * kMixerBufferFrames));
    ASSERT_GE(steer(MixCommandKind::kSongGain, 0, gainFactor(-7.5), 0), 0);
    const std::int64_t back = steer(MixCommandKind::kSongGain, 0, 1, 100);
    ASSERT_GE(back, 0);
    ASSERT_TRUE(waitForStreamFrame(back + 200));
    MixCapture capture;
    ASSERT_TRUE(capture.waitForBuffers(10));
    capture.stop();
    for (std::int64_t frame = capture.firstFrame(); frame < capture.endFrame(); ++frame) {
        ASSERT_EQ(capture.at(frame, 0), kLevel) << frame;
    }
}

// A full queue refuses what is sent, whole, and takes again once the mixer has taken its load.
TEST_F(MixCommandsTest, AFullQueueRefusesACommandWhole) {
    SDL_LockAudio();  // no buffer is mixed, so nothing is taken meanwhile
    std::vector<MixCommand> many(1024);
    const bool first = sendMixCommands(many.data(), many.size());
    const bool one = sendMixCommands(many.data(), 1);
    SDL_UnlockAudio();
    EXPECT_TRUE(first);
    EXPECT_FALSE(one);
    ASSERT_TRUE(waitForStreamFrame(mixerClock().mixedFrames() + 2 * kMixerBufferFrames));
    EXPECT_TRUE(sendMixCommands(many.data(), 2));
}

}  // namespace
