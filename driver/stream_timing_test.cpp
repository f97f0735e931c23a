// Songs played by the players as the program plays them, on the output stream's clock, measured
// on the mixer's output captured after the mix: every note on its frame.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <iostream>
#include <list>
#include <string>
#include <vector>

#include "driver/song_players.h"
#include "mixer/mixer_clock.h"
#include "mixer/mixer_engine.h"
#include "mixer/stream_clock.h"
#include "patterns/play_clock.h"
#include "patterns/song.h"
#include "patterns/song_time.h"
#include "patterns/stream_play_clock.h"
#include "playlist/song_statements.h"
#include "tests/audio_analysis.h"
#include "tests/capture_stdout.h"
#include "tests/mixer_fixture.h"
#include "tests/recording_pattern.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"
#include "text/source_text.h"

namespace {

constexpr int kClickFrames = 40;
constexpr std::int16_t kLevel = 12000;
constexpr int kBeats = 200;  // 20 s of 100 ms rests
constexpr std::uint64_t kRestMs = 100;
constexpr std::uint64_t kOffsetMs = 5;  // the second song is written this much later

class StreamTimingTest : public MixerTest {
protected:
    void SetUp() override {
        MixerTest::SetUp();
        ASSERT_TRUE(startMixerEngine()) << SDL_GetError();
        WavData data;
        data.samples.assign(kClickFrames, kLevel);
        ASSERT_TRUE(writeWav(click, data));
    }
    void TearDown() override { MixerTest::TearDown(); }

    // Plays the songs of playlist (where CLICK stands for the click's path) to their end, with
    // during() run on this thread meanwhile; what the mixer made of them, the starts that came
    // too late for their frame, and the notes skipped by a song the machine stalled.
    void play(std::string playlist, const std::function<void()>& during) {
        for (std::size_t at; (at = playlist.find("CLICK")) != std::string::npos;)
            playlist.replace(at, 5, click);
        cleanPlaylistText(&playlist);
        std::list<Song*> songs;
        {
            CaptureStdout quiet;
            ASSERT_TRUE(analyzeFileString(&playlist, &songs));
        }
        const std::int64_t lateBefore = lateStarts();
        const std::uint64_t skippedBefore = skippedNotes();
        // The players' lines go to the real standard output: a captured stream is not safe to
        // share between threads.
        std::atomic<bool> stopAllThread{false};
        SongPlayers players(stopAllThread);
        players.letsDance(songs, 1, streamPlayClock());
        if (during) during();
        const Uint32 start = SDL_GetTicks();
        while (!players.allPlayersFinished() && SDL_GetTicks() - start < 90000) SDL_Delay(10);
        EXPECT_TRUE(players.allPlayersFinished());
        EXPECT_TRUE(waitForStreamFrame(mixerClock().mixedFrames() + 2 * kStartLatencyFrames));
        players.stopDance();
        capture.stop();
        late = lateStarts() - lateBefore;
        skipped = skippedNotes() - skippedBefore;
        for (Song* song : songs) delete song;
    }

    TempDir dir;
    const std::string click = dir.file("click.wav");
    MixCapture capture;
    std::int64_t late = 0;
    std::uint64_t skipped = 0;
};

// The onsets of clicks in the capture, from first on, with whether the left side sounds.
struct Onset {
    std::int64_t frame;
    bool left;
};
std::vector<Onset> onsetsOf(const MixCapture& capture, std::int64_t first) {
    std::vector<Onset> onsets;
    for (std::int64_t frame = capture.nextSound(first); frame >= 0;
         frame = capture.nextSound(frame + kClickFrames)) {
        onsets.push_back(Onset{frame, capture.at(frame, 0) != 0});
    }
    return onsets;
}

// The frames of a rest of kRestMs: whole at the default rate, so every beat stands on a frame.
constexpr std::int64_t kRestFrames = std::int64_t(kRestMs) * kDefaultMixerRate / 1000;
static_assert(kRestFrames * 1000 == std::int64_t(kRestMs) * kDefaultMixerRate);

// The beat each onset sounds, counted from the first onset's, so that notes a stall skipped leave
// their beats out: a late start moves an onset by less than a buffer, far less than half a rest.
std::vector<std::int64_t> beatsOf(const std::vector<std::int64_t>& onsets) {
    std::vector<std::int64_t> beats;
    for (std::int64_t onset : onsets)
        beats.push_back((onset - onsets.at(0) + kRestFrames / 2) / kRestFrames);
    return beats;
}

// The grid one song's onsets stand on: its beat b at base + b rests. A late start only moves an
// onset later, so the base is the earliest one the onsets allow.
std::int64_t gridBase(const std::vector<std::int64_t>& onsets,
                      const std::vector<std::int64_t>& beats) {
    std::int64_t base = onsets.at(0);
    for (std::size_t i = 0; i < onsets.size(); ++i)
        base = std::min(base, onsets[i] - beats[i] * kRestFrames);
    return base;
}

TEST_F(StreamTimingTest, ClicksAHundredMillisecondsApartStandOnTheirFramesInTwoSongs) {
    // "ahead" clicks straight ahead; "right" starts 5 ms later and clicks at 90 degrees.
    std::string right = "5";
    for (int beat = 0; beat < kBeats; ++beat) right += ",k,100";
    play("ahead=(_main=(k,100);_param=(" + std::to_string(kBeats) +
             ",0,0);k=\"CLICK\";);\nright=(_main=(" + right + ");_param=(1,90,0);k=\"CLICK\";);\n",
         nullptr);

    std::vector<std::int64_t> ahead, onTheRight;
    for (const Onset& onset : onsetsOf(capture, capture.firstFrame())) {
        (onset.left ? ahead : onTheRight).push_back(onset.frame);
    }
    // Every note sounds, but for those a stall of the machine made its song skip, which it said.
    std::cerr << skipped << " of " << 2 * kBeats << " notes skipped in a stall\n";
    ASSERT_EQ(ahead.size() + onTheRight.size() + skipped, std::size_t(2 * kBeats));
    EXPECT_LT(skipped, std::uint64_t(kBeats / 10));

    const int rate = kDefaultMixerRate;
    const std::int64_t aheadBase = gridBase(ahead, beatsOf(ahead));
    const std::int64_t rightBase = gridBase(onTheRight, beatsOf(onTheRight));
    // The songs start together: 5 ms apart, to the frame the rounding of their times allows (on
    // grids counted from each song's first note heard, so a whole rest apart when one was skipped).
    const std::int64_t apart = ((rightBase - aheadBase) % kRestFrames + kRestFrames) % kRestFrames;
    EXPECT_NEAR(double(apart), double(kOffsetMs) * rate / 1000, 1.0);

    int offGrid = 0;
    struct Played {
        const char* name;
        const std::vector<std::int64_t>* onsets;
    };
    for (const Played& song : {Played{"ahead", &ahead}, Played{"right", &onTheRight}}) {
        const std::vector<std::int64_t>& onsets = *song.onsets;
        const std::vector<std::int64_t> beats = beatsOf(onsets);
        const std::int64_t base = gridBase(onsets, beats);
        for (std::size_t i = 0; i < onsets.size(); ++i) {
            const std::int64_t due = base + beats[i] * kRestFrames;
            if (onsets[i] != due) {
                ++offGrid;
                std::cerr << song.name << " beat " << beats[i] << " sounded " << onsets[i] - due
                          << " frames late\n";
            }
        }
        // At 90 degrees the left side is silent from the click's first frame to its last.
        if (song.onsets == &onTheRight) {
            for (std::int64_t onset : onsets) {
                for (std::int64_t f = onset; f < onset + kClickFrames; ++f) {
                    ASSERT_EQ(capture.at(f, 0), 0) << "left at frame " << f - onset;
                    ASSERT_NE(capture.at(f, 1), 0) << "right at frame " << f - onset;
                }
            }
        }
    }
    // Only a start the scheduler knew to be late may miss its frame, and most are on time.
    std::cerr << late << " of " << 2 * kBeats << " starts came too late for their frame\n";
    EXPECT_LE(offGrid, late);
    EXPECT_LT(offGrid, kBeats / 2);
}

TEST_F(StreamTimingTest, ASongHoldsThroughAStalledDeviceAndKeepsItsGrid) {
    constexpr int kStallBeats = 30;
    play("m=(_main=(k,100);_param=(" + std::to_string(kStallBeats) + ",0,0);k=\"CLICK\";);\n", [] {
        // A second into the song, the device stops mixing for 0.6 s (a stalled sound card).
        EXPECT_TRUE(waitForStreamFrame(mixerClock().mixedFrames() + kDefaultMixerRate));
        SDL_PauseAudio(1);
        SDL_Delay(600);
        SDL_PauseAudio(0);
    });
    std::vector<std::int64_t> onsets;
    for (const Onset& onset : onsetsOf(capture, capture.firstFrame()))
        onsets.push_back(onset.frame);
    // The stream stood still, and the song with it: none of the stall's six beats is skipped, and
    // no note is out of its place. (A loaded machine may still stall the song itself for a beat
    // or two, which it says and counts.)
    std::cerr << skipped << " of " << kStallBeats << " notes skipped in a stall of the machine\n";
    ASSERT_EQ(onsets.size() + skipped, std::size_t(kStallBeats));
    EXPECT_LT(skipped, 6u);
    const std::vector<std::int64_t> beats = beatsOf(onsets);
    const std::int64_t base = gridBase(onsets, beats);
    int offGrid = 0;
    for (std::size_t i = 0; i < onsets.size(); ++i)
        if (onsets[i] != base + beats[i] * kRestFrames) ++offGrid;
    EXPECT_LE(offGrid, late);
    EXPECT_GE(mixerClock().reanchors(), 2) << "the stall went unnoticed";
}

}  // namespace
