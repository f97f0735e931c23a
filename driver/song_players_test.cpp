#include "driver/song_players.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/program_state.h"
#include "patterns/rest.h"
#include "patterns/song.h"
#include "patterns/stop_flag.h"
#include "sound/crand.h"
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
    letsDance(1);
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

namespace {

// What every song of a run played, pass by pass: each of its passes is one weighted choice
// among four recorders, so the names are the song's draws in order.
std::vector<std::vector<std::string>> playSeeded(std::uint32_t sceneSeed, int songCount,
                                                 unsigned int passes) {
    StopFlagReset reset;  // stopDance raises it
    std::vector<std::unique_ptr<Recording>> recordings;
    std::vector<std::unique_ptr<RecordingTable>> tables;
    for (int i = 0; i < songCount; ++i) {
        recordings.push_back(std::make_unique<Recording>());
        tables.push_back(std::make_unique<RecordingTable>(recordings.back().get()));
        for (const char* name : {"A", "B", "C", "D"}) tables.back()->add(name);
        // Grown while its own table is the alias table, so its names find its own recorders.
        std::string text = "A:B:C:D=1:1:1:1";
        Pattern* root = new Pattern(&text);
        EXPECT_TRUE(root->growTree());
        std::string name = "s" + std::to_string(i + 1);
        lst_psongs.push_back(new Song(&name, root, passes));
    }
    {
        CaptureStdout out;
        letsDance(sceneSeed);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!allPlayersFinished() && std::chrono::steady_clock::now() < deadline) {
            SDL_Delay(1);
        }
        EXPECT_TRUE(allPlayersFinished());
        stopDance();
    }
    for (Song* song : lst_psongs) delete song;  // before the recorders they borrow
    lst_psongs.clear();
    std::vector<std::vector<std::string>> played;
    for (const auto& recording : recordings) played.push_back(recording->plays);
    return played;
}

TEST(SongPlayersTest, EverySongDrawsFromItsOwnStreamOfTheScenesSeed) {
    const int songs = 4;
    const unsigned int passes = 40;
    const auto first = playSeeded(7, songs, passes);
    const auto again = playSeeded(7, songs, passes);
    const auto other = playSeeded(8, songs, passes);

    for (int i = 0; i < songs; ++i) {
        SCOPED_TRACE("song " + std::to_string(i + 1));
        ASSERT_EQ(first[i].size(), passes);
        EXPECT_EQ(again[i], first[i]);  // however the players' draws interleaved
        EXPECT_NE(other[i], first[i]);
        for (int j = 0; j < i; ++j) EXPECT_NE(first[j], first[i]) << "song " << j + 1;

        // The n-th song's player seeds its generator with the scene's stream n, and a choice of
        // four equal weights plays the item of the draw.
        seedThreadGenerator(streamSeed(7, static_cast<std::uint32_t>(i + 1)));
        CRand rng;
        std::vector<std::string> expected;
        for (unsigned int pass = 0; pass < passes; ++pass) {
            expected.push_back(std::string(1, "ABCD"[rng.GetRandom(0, 3)]));
        }
        EXPECT_EQ(first[i], expected);
    }
}

}  // namespace
