/*
 * Runs the real start-up once per mixer rate on a one-sound playlist, then plays a hand-built song
 * on a fake clock in the same process. It ties two results to the rate asked for: what SDL_mixer
 * reports, and how long a song whose passes take no time pauses. Each round ends with cleanUp.
 */
#include "driver/startup.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <string>

#include "driver/scene.h"
#include "driver/song_players.h"
#include "mixer/mixer_settings.h"
#include "patterns/rest.h"
#include "patterns/song.h"
#include "tests/capture_stdout.h"
#include "tests/fake_play_clock.h"
#include "tests/recording_pattern.h"
#include "tests/temp_dir.h"
#include "tests/thread_stop_flag.h"
#include "tests/wav_writer.h"

namespace {

TEST(StartupTest, TheMixerOpensAtTheRateAskedAndTheTimelessPauseFollowsIt) {
    struct Case {
        int rate;
        std::uint32_t pauseMs;  // one buffer of 512 frames, in whole milliseconds
    };
    // The pause is 512 * 1000 / rate with the fraction dropped: 22050 gives 23.2, so 23, and 48000
    // gives 10.67, so 10.
    const Case cases[] = {{8000, 64}, {22050, 23}, {48000, 10}, {192000, 2}};
    TempDir dir;
    dir.write("wav/a.wav", wavBytes(sineWave(660, 100)));
    dir.write("playlist.txt", "s = (_main = (a, 10); a = \"" + dir.file("wav/a.wav") + "\");");
    for (const Case& c : cases) {
        SCOPED_TRACE("rate " + std::to_string(c.rate));
        Options options;
        options.playlist = dir.file("playlist.txt");
        options.rate = c.rate;
        CaptureStdout out;
        Scene scene;
        ASSERT_TRUE(initQuellvar(options, &scene)) << out.text();
        int rate = 0;
        // Mix_QuerySpec returns 0 when no device is open, which would leave rate meaningless.
        ASSERT_NE(Mix_QuerySpec(&rate, nullptr, nullptr), 0);
        EXPECT_EQ(rate, c.rate);

        // An endless song whose passes take no time pauses one buffer of this mixer per pass
        // after 100 of them; this one is stopped after its 101st.
        FakePlayClock clock;
        ThreadStopFlag stop;
        Recording recording;
        std::string name = "t";
        std::string zero = "0";
        Song song(&name, new RecordingPattern("root", &recording), kEndlessLoops);
        Rest rest(&zero);
        ASSERT_TRUE(rest.growTree());
        static_cast<RecordingPattern*>(song.pattern)->onPlay = [&] {
            rest.play();
            if (recording.count("root") == 101) stop.stopAllThread = true;
        };
        threadPlay(&song);
        // back() on an empty list is undefined, so the test must end here if no pause was
        // recorded.
        ASSERT_FALSE(clock.delays.empty());
        EXPECT_EQ(clock.delays.back(), c.pauseMs);

        // Closes the device so the next round can open it at another rate.
        cleanUp(&scene, false);
    }
}

}  // namespace
