#include "driver/song_players.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "driver/program_state.h"
#include "patterns/rest.h"
#include "patterns/song.h"
#include "patterns/stop_flag.h"
#include "sound/mixer_settings.h"
#include "tests/capture_stdout.h"
#include "tests/fake_rest_clock.h"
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

TEST(ThreadPlayTest, PassesThatTakeNoTimePauseOnlyAfterALongRunOfThem) {
    FakeRestClock clock;
    StopFlagReset reset;
    Recording recording;
    std::string name = "a";
    std::string zero = "0";
    Song song(&name, new RecordingPattern("root", &recording), 150);
    // Each pass of this song is a rest of 0 ms: it takes no time.
    RecordingPattern* root = static_cast<RecordingPattern*>(song.pattern);
    Rest rest(&zero);
    ASSERT_TRUE(rest.growTree());
    root->onPlay = [&] { rest.play(); };

    CaptureStdout out;
    threadPlay(&song);
    EXPECT_EQ(recording.count("root"), 150);
    // The first 99 timeless passes run back to back; from the 100th on each lasts one buffer.
    int pauses = 0;
    for (std::uint32_t ms : FakeRestClock::delays) {
        if (ms == mixerBufferMicros(kDefaultMixerRate) / 1000)
            ++pauses;
        else
            EXPECT_EQ(ms, 0u);
    }
    EXPECT_EQ(pauses, 51);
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
