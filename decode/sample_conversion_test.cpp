#include "decode/sample_conversion.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "tests/broken_sounds.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

const MixerFormat kMixer{22050, 2};

std::vector<std::int16_t> load(const std::string& path, const MixerFormat& mixer = kMixer) {
    std::vector<std::int16_t> samples;
    std::string error;
    EXPECT_TRUE(loadSoundSamples(path, mixer, &samples, &error)) << error;
    return samples;
}

// count samples at 22050 Hz taking any value, so that a conversion that changes one shows.
WavData anySamples(int channels, int count) {
    WavData data{22050, channels, {}};
    const int step = channels == 1 ? 7919 : 104729;
    for (int i = 0; i < count; ++i) data.samples.push_back(std::int16_t(i * step % 65536 - 32768));
    return data;
}

// Each mono sample twice, as the mixer's two channels.
std::vector<std::int16_t> onBothSides(const std::vector<std::int16_t>& mono) {
    std::vector<std::int16_t> stereo;
    for (std::int16_t s : mono) stereo.insert(stereo.end(), {s, s});
    return stereo;
}

TEST(SampleConversionTest, ConvertingAFileTwiceGivesTheSameSamples) {
    // Resampled and dithered, from more than 16 bits.
    struct Case {
        std::string name;
        int format;
        int rate;
    };
    const Case cases[] = {{"float WAV at 44100 Hz", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100},
                          {"24-bit WAV at 22050 Hz", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 22050},
                          {"Ogg Vorbis at 48000 Hz", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("tone");
        ASSERT_TRUE(writeSoundFile(path, sineSound(440, 300, c.rate, 2, 0.3), c.format));
        const std::vector<std::int16_t> first = load(path);
        EXPECT_EQ(first.size(), 2u * 22050 * 300 / 1000);
        EXPECT_EQ(load(path), first);
    }
}

TEST(SampleConversionTest, SixteenBitsAtTheMixersRateAreCopied) {
    WavData mono = anySamples(1, 4000);
    WavData stereo = anySamples(2, 4000);
    TempDir dir;
    ASSERT_TRUE(writeWav(dir.file("mono.wav"), mono));
    ASSERT_TRUE(writeWav(dir.file("stereo.wav"), stereo));
    EXPECT_EQ(load(dir.file("mono.wav")), onBothSides(mono.samples));
    EXPECT_EQ(load(dir.file("stereo.wav")), stereo.samples);
    // At another mixer rate the copy is made at that rate.
    mono.sampleRate = 44100;
    ASSERT_TRUE(writeWav(dir.file("mono44.wav"), mono));
    EXPECT_EQ(load(dir.file("mono44.wav"), MixerFormat{44100, 2}), onBothSides(mono.samples));
}

TEST(SampleConversionTest, ADataBlockClaimingMoreThanTheFileHoldsGivesWhatIsThere) {
    const WavData tone = sineWave(440, 100);
    std::string bytes = wavBytes(tone);
    const std::size_t size = bytes.find("data") + 4;
    for (int i = 0; i < 4; ++i) bytes[size + size_t(i)] = char(0xff);  // 4 GB
    TempDir dir;
    dir.write("long.wav", bytes);
    EXPECT_EQ(load(dir.file("long.wav")), onBothSides(tone.samples));
}

TEST(SampleConversionTest, TheRateBoundsAreInclusive) {
    for (int rate : {kMinSoundRate, kMaxSoundRate}) {
        SCOPED_TRACE(rate);
        TempDir dir;
        dir.write("edge.wav", patchedWav(SF_FORMAT_PCM_16, 4, unsigned(rate), 4));
        const std::vector<std::int16_t> samples = load(dir.file("edge.wav"));
        // The 100 ms of 22050 Hz samples, now taken to be at rate.
        EXPECT_NEAR(double(samples.size()) / 2, 2205.0 * 22050 / rate, 2);
    }
}

TEST(SampleConversionTest, MonoMixerGetsOneChannel) {
    TempDir dir;
    const std::string path = dir.file("stereo.flac");
    ASSERT_TRUE(writeSoundFile(path, sineSound(440, 100, 22050, 2, 0.5, {true, false}),
                               SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    const std::vector<std::int16_t> samples = load(path, MixerFormat{22050, 1});
    ASSERT_EQ(samples.size(), 2205u);
    int largest = 0;
    for (std::int16_t s : samples) largest = std::max(largest, std::abs(int(s)));
    // The left channel's tone at half its level: the two sides averaged.
    EXPECT_NEAR(largest, 0.25 * 32768, 100);
}

// For a mixer that places sounds itself, a frame holds the sound's channels at the samples the
// mixer asks and silence elsewhere: copied or converted, and files of more channels as one.
TEST(SampleConversionTest, ARingsFramesHoldTheSoundsChannelsWhereTheMixerAsks) {
    const MixerFormat quad{22050, 4, 3, 1};  // mono in the last sample, stereo in the middle two
    WavData mono = anySamples(1, 500);
    WavData stereo = anySamples(2, 500);
    TempDir dir;
    ASSERT_TRUE(writeWav(dir.file("mono.wav"), mono));
    ASSERT_TRUE(writeWav(dir.file("stereo.wav"), stereo));
    std::vector<std::int16_t> monoFrames, stereoFrames;
    for (std::int16_t s : mono.samples) monoFrames.insert(monoFrames.end(), {0, 0, 0, s});
    for (std::size_t i = 0; i < stereo.samples.size(); i += 2)
        stereoFrames.insert(stereoFrames.end(), {0, stereo.samples[i], stereo.samples[i + 1], 0});
    EXPECT_EQ(load(dir.file("mono.wav"), quad), monoFrames);
    EXPECT_EQ(load(dir.file("stereo.wav"), quad), stereoFrames);

    // Resampled, the stereo file keeps its sides apart.
    ASSERT_TRUE(writeSoundFile(dir.file("left.wav"),
                               sineSound(440, 100, 44100, 2, 0.5, {true, false}),
                               SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const std::vector<std::int16_t> left = load(dir.file("left.wav"), quad);
    ASSERT_EQ(left.size(), 4u * 2205);
    int largest[4] = {};
    for (std::size_t i = 0; i < left.size(); ++i)
        largest[i % 4] = std::max(largest[i % 4], std::abs(int(left[i])));
    EXPECT_EQ(largest[0], 0);
    EXPECT_NEAR(largest[1], 0.5 * 32768, 100);
    EXPECT_LE(largest[2], 2);  // the dither's step
    EXPECT_EQ(largest[3], 0);

    // Four channels, one of them sounding: mixed down to one, at a quarter of its level.
    ASSERT_TRUE(writeSoundFile(dir.file("four.wav"),
                               sineSound(440, 100, 22050, 4, 0.8, {false, false, true, false}),
                               SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const std::vector<std::int16_t> four = load(dir.file("four.wav"), quad);
    ASSERT_EQ(four.size(), 4u * 2205);
    int loudest[4] = {};
    for (std::size_t i = 0; i < four.size(); ++i)
        loudest[i % 4] = std::max(loudest[i % 4], std::abs(int(four[i])));
    EXPECT_EQ(loudest[0] + loudest[1] + loudest[2], 0);
    EXPECT_NEAR(loudest[3], 0.2 * 32768, 100);
}

// A path longer than libsndfile's own name buffer opens as the system opens it; one the system
// refuses keeps libsndfile's reason.
TEST(SampleConversionTest, EveryPathTheSystemOpensIsRead) {
    TempDir dir;
    struct Case {
        std::size_t length;
        bool opens;
    };
    for (const Case& c : {Case{4000, true}, Case{5000, false}}) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes");
        // Folders of 200 bytes, then a file name that brings the path to its length.
        std::string path = dir.path();
        while (path.size() + 1 + 200 + 1 + 20 < c.length) path += "/" + std::string(200, 'd');
        if (c.opens) std::filesystem::create_directories(path);
        path += "/" + std::string(c.length - path.size() - 1 - 4, 'f') + ".wav";
        ASSERT_EQ(path.size(), c.length);
        if (c.opens) {
            ASSERT_TRUE(writeWav(path, sineWave(440, 100)));
        }
        std::vector<std::int16_t> samples;
        std::string error;
        EXPECT_EQ(loadSoundSamples(path, kMixer, &samples, &error), c.opens) << error;
        if (c.opens) {
            EXPECT_EQ(samples.size(), 2u * 22050 / 10);
        } else {
            EXPECT_EQ(error, "Error : Supplied filename too long.");
        }
    }
}

// Each file is read through a descriptor of its own, which libsndfile closes whether the file
// opened or was refused, so none is left open.
TEST(SampleConversionTest, NoDescriptorOutlivesItsFile) {
    auto openDescriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    TempDir dir;
    std::vector<std::string> paths;
    ASSERT_TRUE(writeWav(dir.file("good.wav"), sineWave(440, 100)));
    paths.push_back(dir.file("good.wav"));
    int n = 0;
    for (const BrokenSound& broken : brokenSounds()) {
        const std::string name = "broken" + std::to_string(n++) + ".wav";
        dir.write(name, broken.bytes);
        paths.push_back(dir.file(name));
    }
    const auto before = openDescriptors();
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        std::vector<std::int16_t> samples;
        std::string error;
        loadSoundSamples(path, kMixer, &samples, &error);
        EXPECT_EQ(openDescriptors(), before);
    }
}
}  // namespace
