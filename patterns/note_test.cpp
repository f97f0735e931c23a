/*
 * The recogniser is tested on bare text, and Note on real WAV files written to a temporary
 * directory and played through the mixer. A fake clock counts the starts that reach it, and the
 * stop flag is toggled by hand.
 */
#include "patterns/note.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "grammar/expression_parser.h"
#include "mixer/audio_device.h"
#include "tests/capture_stdout.h"
#include "tests/fake_play_clock.h"
#include "tests/mixer_fixture.h"
#include "tests/temp_dir.h"
#include "tests/thread_stop_flag.h"
#include "tests/wav_writer.h"

namespace {

TEST(NoteRecogniserTest, ANoteHoldsExactlyTwoDoubleQuotes) {
    struct Case {
        std::string text;
        bool note;
    };
    // The number of double quotes decides, not where they stand or what they enclose: an empty
    // pair passes, while three quotes or one fail.
    const Case cases[] = {
        {"\"a.wav\"", true}, {"x\"a.wav\"", true}, {"\"\"", true},     {"\"12to34\"", true},
        {"\"a\"b\"", false}, {"a.wav", false},     {"\"a.wav", false}, {"", false},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(isNote(&text), c.note) << c.text;
        EXPECT_EQ(text, c.text);
    }
}

class NoteTest : public MixerTest {
protected:
    TempDir dir;
    ThreadStopFlag stop;
};

TEST_F(NoteTest, GrowsFromTheQuotedPathAndPlaysAtItsPosition) {
    const std::string path = dir.file("beep.wav");
    ASSERT_TRUE(writeWav(path, sineWave(440, 2000)));
    std::string text = "\"" + path + "\"";
    {
        Note note(&text);
        ASSERT_TRUE(note.growTree());
        EXPECT_EQ(note.getSound().getFileName(), path);
        note.setPosition4Note(270, 40);
        EXPECT_EQ(note.getSound().getAngle(), 270);
        EXPECT_EQ(note.getSound().getDistance(), 40);

        FakePlayClock clock;
        clock.playSounds = true;
        // With the flag up, play must return before it reaches the clock, so the single start
        // counted below comes from the second call.
        stop.stopAllThread = true;
        note.play();
        EXPECT_EQ(playingChannels(), 0);
        stop.stopAllThread = false;
        note.play();
        EXPECT_EQ(playingChannels(), 1);
        EXPECT_EQ(clock.starts.size(), 1u);
        // The channels are let go while the note still exists, because the closing brace destroys
        // it together with its sound.
        releaseChannels();
    }
}

TEST_F(NoteTest, AFileThatCannotBeLoadedFailsTheNoteWithTwoLines) {
    struct Case {
        std::string text;
        std::string fileName;  // the text without its first and last characters
    };
    const Case cases[] = {
        {"\"" + dir.file("missing.wav") + "\"", dir.file("missing.wav")},
        {"\"\"", ""},
        {"x\"" + dir.file("beep.wav") + "\"", "\"" + dir.file("beep.wav")},
    };
    // The file really exists, so the third case fails through its name alone: cutting the leading
    // x and the last quote leaves a name that still begins with a quote.
    ASSERT_TRUE(writeWav(dir.file("beep.wav"), sineWave(440, 100)));
    for (const Case& c : cases) {
        std::string text = c.text;
        Note note(&text);
        CaptureStdout output;
        EXPECT_FALSE(note.growTree()) << c.text;
        // Passing null asks for the error of the last failed open, so it is read before anything
        // else opens a file.
        const std::string error = sf_strerror(nullptr);  // the decoder's reason
        EXPECT_EQ(output.text(), " : Unable to Open Audio File : \"" + c.fileName + "\" : " +
                                     error + "\nError : Note::sound.load() returns false\n");
        EXPECT_EQ(note.getSound().getChunk(), nullptr);
    }
}

}  // namespace
