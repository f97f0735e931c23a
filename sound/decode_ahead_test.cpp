#include "sound/decode_ahead.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

#include "sound/simple_sound.h"
#include "sound/sound_loading.h"
#include "tests/mixer_fixture.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

class DecodeAheadTest : public MixerTest {};

// The bytes of the chunk a freshly loaded sound of name plays; empty when it did not load.
std::string loadedBytes(std::string name) {
    SimpleSound sound;
    if (!sound.load(&name)) return "";
    const Mix_Chunk* chunk = sound.getChunk();
    return std::string(reinterpret_cast<const char*>(chunk->abuf), chunk->alen);
}

TEST_F(DecodeAheadTest, ASoundHandedAheadPlaysWhatItWouldHaveDecodedItself) {
    TempDir dir;
    const std::string name = dir.file("tone.wav");
    ASSERT_TRUE(
        writeSoundFile(name, sineSound(440, 300, 44100, 2, 0.3), SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    const std::string alone = loadedBytes(name);
    ASSERT_FALSE(alone.empty());

    decodeAhead({name});
    EXPECT_EQ(loadedBytes(name), alone);
    // Taken: a second load decodes again, as one that was never handed ahead.
    EXPECT_EQ(loadedBytes(name), alone);
    dropDecodedAhead();
}

TEST_F(DecodeAheadTest, AFileHandedAheadForAnotherMixerIsDecodedAgainForThisOne) {
    TempDir dir;
    const std::string name = dir.file("tone.wav");
    ASSERT_TRUE(writeWav(name, sineWave(440, 200)));
    decodeAhead({name});
    closeMixer();
    ASSERT_TRUE(openMixer(44100));
    // 200 ms at 44100 Hz in stereo, not at the 22050 Hz handed ahead.
    EXPECT_EQ(loadedBytes(name).size(), 2u * 2 * 44100 / 5);
    dropDecodedAhead();
}

TEST_F(DecodeAheadTest, FilesGivenUpOnAreDecodedByTheirLoad) {
    TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) {
        names.push_back(dir.file(std::to_string(i) + ".wav"));
        ASSERT_TRUE(writeWav(names.back(), sineWave(200 + 50 * i, 100)));
    }
    const std::string alone = loadedBytes(names[3]);
    decodeAhead(names);
    dropDecodedAhead();
    EXPECT_EQ(loadedBytes(names[3]), alone);
}

// A reload hands ahead the files that changed on disk since the bank took them, and only those.
TEST_F(DecodeAheadTest, AFileTheBankHoldsIsHandedAheadOnlyWhenItChanged) {
    TempDir dir;
    std::string changed = dir.file("changed.wav");
    std::string same = dir.file("same.wav");
    ASSERT_TRUE(writeWav(changed, sineWave(440, 100)));
    ASSERT_TRUE(writeWav(same, sineWave(660, 100)));
    SimpleSound heldChanged, heldSame;  // the playing scene's sounds, which keep their samples
    ASSERT_TRUE(heldChanged.load(&changed));
    ASSERT_TRUE(heldSame.load(&same));
    ASSERT_TRUE(writeWav(changed, sineWave(440, 300)));  // saved anew, longer

    decodeAhead({changed, same});
    EXPECT_TRUE(isHandedAhead(changed));
    EXPECT_FALSE(isHandedAhead(same));
    SoundLoading reload;  // a reload's load, which decodes the changed file again
    SoundLoadingScope binding(&reload);
    EXPECT_EQ(loadedBytes(changed).size(), 2u * 2 * 22050 * 3 / 10);
    EXPECT_FALSE(isHandedAhead(changed));                      // taken, not decoded a second time
    EXPECT_EQ(loadedBytes(same).size(), 2u * 2 * 22050 / 10);  // kept from the bank
    EXPECT_EQ(reload.loaded, (std::vector<std::string>{changed, same}));
    EXPECT_EQ(reload.decoded, std::vector<std::string>{changed});
    dropDecodedAhead();
}

}  // namespace
