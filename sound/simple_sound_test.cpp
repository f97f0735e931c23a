#include "sound/simple_sound.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "mixer/audio_device.h"
#include "mixer/mixer_settings.h"
#include "sound/chunk_bank.h"
#include "tests/audio_analysis.h"
#include "tests/broken_sounds.h"
#include "tests/capture_stdout.h"
#include "tests/mixer_fixture.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

// The test sounds are written at the mixer's default rate, so that they play unconverted.
static_assert(kWavWriterRate == kDefaultMixerRate);

// Entries of the process-wide bank cached under exactly name.
int bankEntries(const std::string& name) {
    int count = 0;
    for (const ChunkAndName& entry : chunkbank.lst_chunk)
        if (entry.name == name) ++count;
    return count;
}

// Every test names its files under a fresh directory, so no test finds another's samples.
class SimpleSoundTest : public MixerTest {
protected:
    TempDir dir;

    std::string writeSine(const std::string& name, int milliseconds) {
        const std::string path = dir.file(name);
        EXPECT_TRUE(writeWav(path, sineWave(440, milliseconds)));
        return path;
    }
};

TEST_F(SimpleSoundTest, TwoSoundsOfOneFileShareOneDecodedChunk) {
    std::string path = writeSine("shared.wav", 100);
    auto first = std::make_unique<SimpleSound>();
    auto second = std::make_unique<SimpleSound>();
    ASSERT_TRUE(first->load(&path));
    // With the file gone, only the bank can serve the second load: proof it is not decoded again.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_TRUE(second->load(&path));

    EXPECT_NE(first->getChunk(), nullptr);
    EXPECT_EQ(second->getChunk(), first->getChunk());
    EXPECT_TRUE(first->getOwnsChunk());
    EXPECT_FALSE(second->getOwnsChunk());
    EXPECT_EQ(second->getFileName(), path);
    EXPECT_EQ(bankEntries(path), 1);

    // The owner goes first; the borrower must then leave the freed chunk alone (the sanitizer
    // build reports a second free or a leak).
    first.reset();
    second.reset();
}

TEST_F(SimpleSoundTest, AFreedSampleLeavesTheBankSoALaterLoadDecodesAgain) {
    std::string path = writeSine("again.wav", 100);
    auto owner = std::make_unique<SimpleSound>();
    ASSERT_TRUE(owner->load(&path));
    owner.reset();
    EXPECT_EQ(chunkbank.getChunk(&path), nullptr);
    EXPECT_EQ(bankEntries(path), 0);

    // A dangling entry would hand this sound the freed chunk (the sanitizer build reports the
    // use after free when it plays).
    SimpleSound later;
    ASSERT_TRUE(later.load(&path));
    EXPECT_TRUE(later.getOwnsChunk());
    CaptureStdout quiet;
    EXPECT_TRUE(later.play());
    Mix_HaltChannel(-1);
}

TEST_F(SimpleSoundTest, AFileWrittenTwoWaysIsDecodedTwice) {
    writeSine("two_ways.wav", 100);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);

    std::string dotted = "./two_ways.wav";
    std::string plain = "two_ways.wav";
    {
        SimpleSound viaDot;
        SimpleSound direct;
        EXPECT_TRUE(viaDot.load(&dotted));
        EXPECT_TRUE(direct.load(&plain));
        EXPECT_NE(viaDot.getChunk(), direct.getChunk());
        EXPECT_TRUE(viaDot.getOwnsChunk());
        EXPECT_TRUE(direct.getOwnsChunk());
        EXPECT_EQ(bankEntries(dotted), 1);
        EXPECT_EQ(bankEntries(plain), 1);
    }
    ASSERT_EQ(chdir(previous), 0);
}

TEST_F(SimpleSoundTest, AFileThatCannotBeLoadedPrintsOneLineAndIsNotCached) {
    dir.write("noise.wav", "RIFF, but not really a sound file");
    const std::string cases[] = {dir.file("missing.wav"), dir.file("noise.wav"), ""};
    for (std::string path : cases) {
        SimpleSound sound;
        CaptureStdout output;
        EXPECT_FALSE(sound.load(&path)) << path;
        const std::string error = sf_strerror(nullptr);  // the decoder's reason
        EXPECT_FALSE(error.empty()) << path;
        EXPECT_EQ(output.text(),
                  " : Unable to Open Audio File : \"" + path + "\" : " + error + "\n");
        EXPECT_EQ(sound.getChunk(), nullptr);
        EXPECT_EQ(sound.getFileName(), "");
        EXPECT_EQ(chunkbank.getChunk(&path), nullptr);
        EXPECT_EQ(bankEntries(path), 0);
    }
}

TEST_F(SimpleSoundTest, BrokenFilesAreRefusedWithTheReason) {
    for (const BrokenSound& broken : brokenSounds()) {
        SCOPED_TRACE(broken.name);
        std::string path = dir.file("broken.wav");
        dir.write("broken.wav", broken.bytes);
        const std::string reason = broken.reason.empty() ? libsndfileReason(path) : broken.reason;
        ASSERT_FALSE(reason.empty()) << "libsndfile opens it";
        SimpleSound sound;
        CaptureStdout output;
        EXPECT_FALSE(sound.load(&path));
        EXPECT_EQ(output.text(),
                  " : Unable to Open Audio File : \"" + path + "\" : " + reason + "\n");
        EXPECT_EQ(sound.getChunk(), nullptr);
        EXPECT_EQ(bankEntries(path), 0);
    }
}

TEST_F(SimpleSoundTest, WithSixteenSamplesSoundingTheNextStartIsSkipped) {
    // Long enough to keep every channel busy on the slowest machine.
    std::string path = writeSine("long.wav", 10000);
    SimpleSound sound;
    ASSERT_TRUE(sound.load(&path));
    for (int i = 0; i < kSoundsAtOnce; ++i) {
        CaptureStdout quiet;
        ASSERT_TRUE(sound.play()) << i << quiet.text();
        EXPECT_EQ(quiet.text(), "");
    }
    ASSERT_EQ(playingChannels(), kSoundsAtOnce);

    CaptureStdout output;
    EXPECT_FALSE(sound.play());
    const std::string error = SDL_GetError();
    // One line only: a position set on a channel that never started would add a second.
    EXPECT_EQ(output.text(), path + " : Unable to play channel : " + error + "\n");
    EXPECT_EQ(playingChannels(), kSoundsAtOnce);
    releaseChannels();
}

// Records, after the mix, one 300 ms note played at the given position. The disk driver writing
// nowhere stands in for a device; its own file is not read, since its form depends on the SDL
// library (the compatibility layer over SDL 2 writes at another rate than the mixer's).
StereoRecording recordNote(short angle, unsigned char distance) {
    TempDir dir;
    StereoRecording recording;
    DiskAudioRecording disk("/dev/null");
    if (!openMixer()) return recording;
    {
        std::string path = dir.file("tone.wav");
        EXPECT_TRUE(writeWav(path, sineWave(440, 300)));
        SimpleSound sound;
        EXPECT_TRUE(sound.load(&path));
        sound.setPosition(angle, distance);
        MixCapture capture;
        CaptureStdout output;
        EXPECT_TRUE(sound.play());
        EXPECT_EQ(output.text(), "");
        EXPECT_TRUE(waitForSilentChannels());
        // The buffer that mixed the note's end is captured before the next one is mixed.
        EXPECT_TRUE(capture.waitForBuffers(2));
        recording = capture.stop();
    }
    closeMixer();
    return recording;
}

TEST(SimpleSoundRecordingTest, AngleSilencesTheFarSideFromTheFirstSample) {
    struct Case {
        short angle;
        bool leftSilent;
    };
    const Case cases[] = {{90, true}, {270, false}};
    for (const Case& c : cases) {
        const StereoRecording recording = recordNote(c.angle, 0);
        const std::vector<std::int16_t>& silent = c.leftSilent ? recording.left : recording.right;
        const std::vector<std::int16_t>& heard = c.leftSilent ? recording.right : recording.left;
        const std::size_t onset = firstNonSilentFrame(recording);
        ASSERT_LT(onset, recording.frames()) << "nothing recorded at angle " << c.angle;
        // The whole recording: a buffer mixed before the position took effect would leak here.
        EXPECT_EQ(peak(silent, 0, recording.frames()), 0) << "angle " << c.angle;
        EXPECT_GT(rms(heard, onset, onset + framesIn(250)), 10000) << "angle " << c.angle;
    }
}

TEST(SimpleSoundRecordingTest, DistanceScalesBothSidesByTheMixersLaw) {
    const StereoRecording near = recordNote(0, 0);
    const StereoRecording far = recordNote(0, 200);
    const std::size_t nearOnset = firstNonSilentFrame(near);
    const std::size_t farOnset = firstNonSilentFrame(far);
    ASSERT_LT(nearOnset, near.frames());
    ASSERT_LT(farOnset, far.frames());

    // Straight ahead, both sides carry the same samples.
    EXPECT_EQ(near.left, near.right);
    EXPECT_EQ(far.left, far.right);

    // The positional effect scales the volume by (255 - distance) / 255.
    const double nearLevel = rms(near.left, nearOnset, nearOnset + framesIn(250));
    const double farLevel = rms(far.left, farOnset, farOnset + framesIn(250));
    ASSERT_GT(nearLevel, 10000);
    EXPECT_NEAR(farLevel / nearLevel, (255.0 - 200.0) / 255.0, 0.01);
}

}  // namespace
