#include "driver/song_players.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <string>

#include "driver/program_state.h"
#include "patterns/rest.h"
#include "patterns/song.h"
#include "patterns/song_time.h"
#include "patterns/stop_flag.h"
#include "sound/mixer_settings.h"
#include "tests/capture_stdout.h"
#include "tests/fake_play_clock.h"
#include "tests/recording_pattern.h"

namespace {

struct PassCase {
    unsigned int loops;
    bool stoppedBefore;  // the stop flag is already up when the player starts
    int passes;
    std::string playingLine;
};

TEST(ThreadPlayTest, PlaysTheRootAsOftenAsTheLoopCountSaysBetweenItsTwoLines) {
    const PassCase cases[] = {
        {0, false, 0, "playing 0 time(s) of \"a\""},
        {3, false, 3, "playing 3 time(s) of \"a\""},
        {3, true, 0, "playing 3 time(s) of \"a\""},
        {kEndlessLoops, true, 0, "playing infinite time(s) of \"a\""},
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE("loops " + std::to_string(c.loops) + (c.stoppedBefore ? ", stopped" : ""));
        StopFlagReset reset;
        Recording recording;
        std::string name = "a";
        Song song(&name, new RecordingPattern("root", &recording), c.loops);
        stopAllThread = c.stoppedBefore;

        CaptureStdout out;
        EXPECT_EQ(threadPlay(&song), 0);
        EXPECT_EQ(out.text(), c.playingLine + "\na done\n");
        EXPECT_EQ(recording.count("root"), c.passes);
    }
}

TEST(ThreadPlayTest, PassesThatTakeNoTimePauseOnlyInAnEndlessSongAfterALongRunOfThem) {
    struct Case {
        unsigned int loops;
        int passes;  // an endless song is stopped after this many
        int pauses;
    };
    const Case cases[] = {
        {998, 998, 0},             // a finite song runs them back to back
        {kEndlessLoops, 150, 51},  // the first 99 run back to back, from the 100th on each
                                   // lasts one buffer
    };
    for (const Case& c : cases) {
        FakePlayClock clock;
        StopFlagReset reset;
        Recording recording;
        std::string name = "a";
        std::string zero = "0";
        Song song(&name, new RecordingPattern("root", &recording), c.loops);
        // Each pass of this song is a rest of 0 ms: it takes no time.
        RecordingPattern* root = static_cast<RecordingPattern*>(song.pattern);
        Rest rest(&zero);
        ASSERT_TRUE(rest.growTree());
        root->onPlay = [&] {
            rest.play();
            if (recording.count("root") == c.passes) stopAllThread = true;
        };

        CaptureStdout out;
        threadPlay(&song);
        EXPECT_EQ(recording.count("root"), c.passes) << c.loops;
        int pauses = 0;
        for (std::uint32_t ms : FakePlayClock::delays) {
            if (ms == mixerBufferMicros(kDefaultMixerRate) / 1000)
                ++pauses;
            else
                EXPECT_EQ(ms, 0u) << c.loops;
        }
        EXPECT_EQ(pauses, c.pauses) << c.loops;
    }
}

TEST(ThreadPlayTest, NoteStartsCarryTheSongsTimePositionPassAndOrder) {
    FakePlayClock clock;
    StopFlagReset reset;
    Recording recording;
    std::string name = "a";
    std::string tenMs = "10";
    Song song(&name, new RecordingPattern("root", &recording), 2);
    RecordingPattern* root = static_cast<RecordingPattern*>(song.pattern);
    Rest rest(&tenMs);
    ASSERT_TRUE(rest.growTree());
    // A pass: a note, a rest of 10 ms, two notes together.
    root->onPlay = [&] {
        startNoteSound(nullptr);
        rest.play();
        startNoteSound(nullptr);
        startNoteSound(nullptr);
    };
    const std::uint64_t begin = FakePlayClock::now;

    CaptureStdout out;
    playSong(&song, 3);
    struct Expected {
        std::uint64_t logicalMs;
        std::uint32_t pass;
        std::uint32_t order;
    };
    const Expected expected[] = {{0, 0, 0},  {10, 0, 1}, {10, 0, 2},
                                 {10, 1, 0}, {20, 1, 1}, {20, 1, 2}};
    ASSERT_EQ(FakePlayClock::starts.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const NoteStart& start = FakePlayClock::starts[i].note;
        EXPECT_EQ(start.logicalMicros, begin + expected[i].logicalMs * 1000) << i;
        EXPECT_EQ(start.songPosition, 3) << i;
        EXPECT_EQ(start.pass, expected[i].pass) << i;
        EXPECT_EQ(start.order, expected[i].order) << i;
    }
}

TEST(SongPlayersTest, StopDanceEndsAnEndlessPlayerAndJoinsIt) {
    StopFlagReset reset;
    Recording recording;
    std::mutex mutex;
    std::condition_variable played;
    int passes = 0;

    std::string name = "e";
    RecordingPattern* root = new RecordingPattern("root", &recording);
    root->onPlay = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++passes;
        }
        played.notify_all();
        SDL_Delay(1);  // a pass that takes no time would spin
    };
    Song song(&name, root, kEndlessLoops);
    lst_psongs = {&song};

    CaptureStdout out;
    resetPlayerCounts();  // the players run on their own by the tests above were counted
    letsDance();
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(played.wait_for(lock, std::chrono::seconds(30), [&] { return passes >= 3; }));
    }
    EXPECT_FALSE(allPlayersFinished());
    stopDance();
    EXPECT_TRUE(allPlayersFinished());
    lst_psongs.clear();

    // Joined: the player has written its last line and touches the recording no more.
    EXPECT_EQ(out.text(),
              "playing infinite time(s) of \"e\"\nterminating all threads...\ne done\n");
    EXPECT_GE(recording.count("root"), 3);
}

}  // namespace
