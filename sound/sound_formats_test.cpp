// Every common form of sound file, at every common rate, through the real mixer: what comes out
// after the mix has the length, pitch and channels of what was recorded.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "mixer/mixer_settings.h"
#include "sound/simple_sound.h"
#include "tests/audio_analysis.h"
#include "tests/capture_stdout.h"
#include "tests/mixer_fixture.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

// Loud enough to find the ends of a tone well above the dither and a codec's noise.
constexpr double kPeak = 0.5;
constexpr int kEdgeThreshold = 300;

// The mixer at rate on the disk driver writing nowhere, one buffer a millisecond: about twenty
// times faster than a device, so a table of one-second sounds takes seconds.
class FastMixer {
public:
    explicit FastMixer(int rate) : rate(rate), disk("/dev/null", 1) { opened = openMixer(rate); }
    ~FastMixer() {
        if (opened) closeMixer();
    }
    const int rate;
    bool opened = false;

private:
    DiskAudioRecording disk;
};

// Loads the file at path into a sound and records what the mixer makes of it.
StereoRecording playFile(const std::string& path, int rate) {
    SimpleSound sound;
    std::string name = path;
    CaptureStdout output;
    EXPECT_TRUE(sound.load(&name)) << output.text();
    if (sound.getChunk() == nullptr) return {};
    return captureChunk(sound.getChunk(), rate);
}

struct Form {
    std::string name;
    int format;  // libsndfile's code
    std::vector<int> rates;
};

// So that a failure names the form.
void PrintTo(const Form& form, std::ostream* out) { *out << form.name; }

const std::vector<int> kAllRates = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000};

class SoundFormTest : public ::testing::TestWithParam<Form> {};

// Each a one-second 440 Hz tone, mono and stereo with the tone on the left only.
TEST_P(SoundFormTest, OneSecondAt440HzPlaysForOneSecondAt440Hz) {
    const Form& form = GetParam();
    FastMixer mixer(kDefaultMixerRate);
    ASSERT_TRUE(mixer.opened);
    TempDir dir;
    for (int rate : form.rates) {
        for (int channels : {1, 2}) {
            SCOPED_TRACE(form.name + " at " + std::to_string(rate) + " Hz, " +
                         (channels == 1 ? "mono" : "stereo, tone on the left"));
            const std::string name = std::to_string(rate) + "_" + std::to_string(channels);
            std::string error;
            const std::string bytes = soundFileBytes(
                sineSound(440, 1000, rate, channels, kPeak, {true, false}), form.format, &error);
            ASSERT_FALSE(bytes.empty()) << "libsndfile cannot write it: " << error;
            dir.write(name, bytes);

            const StereoRecording mix = playFile(dir.file(name), mixer.rate);
            const std::size_t begin = firstNonSilentSample(mix.left, kEdgeThreshold);
            const std::size_t end = endOfSound(mix.left, kEdgeThreshold);
            ASSERT_LT(begin, end) << "nothing heard";
            EXPECT_NEAR(double(end - begin) / mixer.rate, 1.0, 0.005);
            const std::size_t margin = (end - begin) / 10;
            EXPECT_NEAR(toneFrequency(mix.left, begin + margin, end - margin, mixer.rate), 440, 1);
            const double level = rms(mix.left, begin + margin, end - margin);
            EXPECT_NEAR(level / (kPeak * 32768 / std::sqrt(2.0)), 1.0, 0.1);
            if (channels == 1) {
                EXPECT_EQ(mix.left, mix.right) << "mono sounds alike on both sides";
            } else {
                EXPECT_LT(rms(mix.right, begin, end), 0.01 * level) << "the left tone leaks right";
            }
        }
    }
}

const Form kForms[] = {
    {"WAV 16-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kAllRates},
    {"WAV 24-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_24, kAllRates},
    {"WAV 32-bit float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, kAllRates},
    {"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, kAllRates},
    {"Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, kAllRates},
    // MPEG audio has no rate above 48000 Hz.
    {"MP3",
     SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III,
     {8000, 11025, 16000, 22050, 32000, 44100, 48000}},
    {"Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, {48000}},
    {"AIFF-C u-law", SF_FORMAT_AIFF | SF_FORMAT_ULAW, {22050}},
    // More of what the guide lists, at a rate or two each. (Not MS ADPCM: libsndfile's writer
    // fills the last block of a stereo file with sound, so the file holds 1.016 s.)
    {"WAV 8-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, {11025, 22050}},
    {"WAV 32-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_32, {44100}},
    {"WAV IMA ADPCM", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, {22050, 44100}},
    {"WAV A-law", SF_FORMAT_WAV | SF_FORMAT_ALAW, {8000}},
    {"AIFF 16-bit", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, {44100}},
    {"AIFF-C A-law", SF_FORMAT_AIFF | SF_FORMAT_ALAW, {22050}},
};

INSTANTIATE_TEST_SUITE_P(Forms, SoundFormTest, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<Form>& info) {
                             std::string name;
                             for (char c : info.param.name)
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

TEST(SoundMixTest, A22050Hz16BitFilePlaysBitForBit) {
    FastMixer mixer(kDefaultMixerRate);
    ASSERT_TRUE(mixer.opened);
    TempDir dir;
    // Samples of every size, never 0, so the first frame of the sound is found exactly.
    WavData stereo{22050, 2, {}};
    std::mt19937 random(3);
    for (int i = 0; i < 2 * 22050; ++i) stereo.samples.push_back(std::int16_t(random() | 1));
    ASSERT_TRUE(writeWav(dir.file("noise.wav"), stereo));

    const StereoRecording mix = playFile(dir.file("noise.wav"), mixer.rate);
    const std::size_t begin = firstNonSilentFrame(mix);
    ASSERT_LE(begin + 22050, mix.frames());
    std::vector<std::int16_t> heard;
    for (std::size_t f = begin; f < begin + 22050; ++f)
        heard.insert(heard.end(), {mix.left[f], mix.right[f]});
    EXPECT_EQ(heard, stereo.samples);
    EXPECT_EQ(peak(mix.left, begin + 22050, mix.frames()), 0) << "sound after the end";
}

TEST(SoundMixTest, SixChannelsPlayOnBothSidesUnclipped) {
    FastMixer mixer(kDefaultMixerRate);
    ASSERT_TRUE(mixer.opened);
    TempDir dir;
    // Every channel near full scale: a plain sum of them would clip.
    const double loud = 0.9;
    ASSERT_TRUE(writeSoundFile(dir.file("six.wav"), sineSound(440, 1000, 48000, 6, loud),
                               SF_FORMAT_WAV | SF_FORMAT_PCM_24));
    const StereoRecording mix = playFile(dir.file("six.wav"), mixer.rate);
    for (const std::vector<std::int16_t>* side : {&mix.left, &mix.right}) {
        const std::size_t begin = firstNonSilentSample(*side, kEdgeThreshold);
        const std::size_t end = endOfSound(*side, kEdgeThreshold);
        ASSERT_LT(begin, end);
        EXPECT_NEAR(double(end - begin) / mixer.rate, 1.0, 0.005);
        EXPECT_NEAR(toneFrequency(*side, begin + 2205, end - 2205, mixer.rate), 440, 1);
        EXPECT_NEAR(peak(*side, begin, end), loud * 32768, 0.02 * 32768);
        EXPECT_NEAR(rms(*side, begin, end), loud * 32768 / std::sqrt(2.0), 0.02 * 32768);
    }
}

TEST(SoundMixTest, ConversionFollowsTheRateTheMixerWasOpenedAt) {
    FastMixer mixer(44100);
    ASSERT_TRUE(mixer.opened);
    TempDir dir;
    for (int rate : {22050, 44100, 48000}) {
        SCOPED_TRACE(rate);
        const std::string path = dir.file(std::to_string(rate) + ".wav");
        ASSERT_TRUE(writeSoundFile(path, sineSound(440, 1000, rate, 1, kPeak),
                                   SF_FORMAT_WAV | SF_FORMAT_PCM_16));
        const StereoRecording mix = playFile(path, mixer.rate);
        const std::size_t begin = firstNonSilentSample(mix.left, kEdgeThreshold);
        const std::size_t end = endOfSound(mix.left, kEdgeThreshold);
        ASSERT_LT(begin, end);
        EXPECT_NEAR(double(end - begin) / mixer.rate, 1.0, 0.005);
        EXPECT_NEAR(toneFrequency(mix.left, begin + 4410, end - 4410, mixer.rate), 440, 1);
    }
}

}  // namespace
