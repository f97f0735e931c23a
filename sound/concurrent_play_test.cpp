// Sounds played by several players at once: each failure line reaches the console whole, with
// its own error text.
#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_thread.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "mixer/mixer_settings.h"
#include "sound/simple_sound.h"
#include "tests/capture_stdout.h"
#include "tests/mixer_fixture.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

constexpr int kPlayers = 8;
constexpr int kPlaysEach = 2000;

// Ignores what play returns: the test judges the failures by their console lines alone.
int playOften(void* data) {
    SimpleSound* sound = static_cast<SimpleSound*>(data);
    for (int i = 0; i < kPlaysEach; ++i) sound->play();
    return 0;
}

class ConcurrentPlayTest : public MixerTest {};

TEST_F(ConcurrentPlayTest, FailureLinesOfPlayersAtOnceStayWhole) {
    TempDir dir;
    std::string path = dir.file("tone.wav");
    ASSERT_TRUE(writeWav(path, sineWave(440, 100)));
    SimpleSound sound;
    ASSERT_TRUE(sound.load(&path));
    // No channel at all: every start fails and prints its line.
    Mix_AllocateChannels(0);
    std::string expected;
    {
        // One failure with no other player running gives the reference line, error text and
        // newline included.
        CaptureStdout one;
        ASSERT_FALSE(sound.play());
        expected = one.text();
    }
    // rfind from position 0 can match only at the start, so this checks a prefix.
    ASSERT_EQ(expected.rfind(path + " : Unable to play channel : ", 0), 0u) << expected;

    std::string console;
    {
        CaptureStdout all;
        std::vector<SDL_Thread*> players;
        for (int i = 0; i < kPlayers; ++i) players.push_back(SDL_CreateThread(playOften, &sound));
        // Every player is joined before the text is read, so no late line is missed.
        for (SDL_Thread* player : players) SDL_WaitThread(player, nullptr);
        console = all.text();
    }
    Mix_AllocateChannels(kMixerChannels);

    std::istringstream in(console);
    std::string line;
    int lines = 0;
    int whole = 0;
    while (std::getline(in, line)) {
        ++lines;
        if (line + "\n" == expected) {
            ++whole;
        } else if (lines - whole <= 3) {
            // lines - whole counts the bad lines so far, this one included, so only the first
            // three are reported.
            ADD_FAILURE() << "cut or garbled: " << line;
        }
    }
    // 8 players times 2000 plays make 16000 lines; a lost line break lowers the count, and
    // mixed-up halves that leave it right fail the next check.
    EXPECT_EQ(lines, kPlayers * kPlaysEach);
    EXPECT_EQ(whole, lines);
}

}  // namespace
