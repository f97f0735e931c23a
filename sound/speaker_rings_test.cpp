// Sounds on a ring of speakers, measured in the mix: files decoded for the ring, started by
// SimpleSound and placed by the ring's effect, against the panning law worked out here apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "mixer/speaker_layout.h"
#include "sound/simple_sound.h"
#include "tests/audio_analysis.h"
#include "tests/mixer_fixture.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

constexpr int kLevel = 16000;        // every test sound holds this one value
constexpr std::size_t kPart = 1200;  // frames of each part of a test sound
constexpr double kPi = 3.14159265358979323846;

// The law, solved as vectors: the pair of neighbouring speakers around angle, and the gains that
// add their unit vectors up to the direction's, scaled to unit power.
std::vector<double> lawGains(const SpeakerLayout& layout, int angle) {
    std::vector<double> gains(std::size_t(layout.channels), 0);
    std::vector<int> speakers;
    for (int c = 0; c < layout.channels; ++c)
        if (layout.angles[std::size_t(c)] != kNoSpeakerAngle) speakers.push_back(c);
    const int direction = ((angle % 360) + 360) % 360;
    for (int a : speakers) {
        for (int b : speakers) {
            const int from = layout.angles[std::size_t(a)], to = layout.angles[std::size_t(b)];
            const int span = ((to - from) % 360 + 360) % 360;
            const int offset = ((direction - from) % 360 + 360) % 360;
            // Neighbours: b is the next speaker clockwise after a.
            bool between = span > 0;
            for (int c : speakers) {
                const int at = ((layout.angles[std::size_t(c)] - from) % 360 + 360) % 360;
                if (at > 0 && at < span) between = false;
            }
            if (!between || offset >= span) continue;
            const double ax = std::sin(from * kPi / 180), ay = std::cos(from * kPi / 180);
            const double bx = std::sin(to * kPi / 180), by = std::cos(to * kPi / 180);
            const double px = std::sin(direction * kPi / 180), py = std::cos(direction * kPi / 180);
            const double determinant = ax * by - ay * bx;
            const double ga = (px * by - py * bx) / determinant;
            const double gb = (ax * py - ay * px) / determinant;
            const double norm = std::sqrt(ga * ga + gb * gb);
            gains[std::size_t(a)] = ga / norm;
            gains[std::size_t(b)] = gb / norm;
            return gains;
        }
    }
    ADD_FAILURE() << "no pair of speakers around " << angle;
    return gains;
}

// The gain of every output channel over one part of a recorded test sound, which starts at the
// recording's first sounding frame.
std::vector<double> measuredGains(const ChannelRecording& recording, std::size_t part) {
    std::size_t start = recording.frames();
    for (const std::vector<std::int16_t>& channel : recording.channels)
        start = std::min(start, firstNonSilentSample(channel));
    const std::size_t begin = start + part * kPart + kPart / 4, end = begin + kPart / 2;
    std::vector<double> gains;
    for (const std::vector<std::int16_t>& channel : recording.channels) {
        double sum = 0;
        for (std::size_t f = begin; f < end && f < channel.size(); ++f) sum += channel[f];
        gains.push_back(sum / double(end - begin) / kLevel);
    }
    return gains;
}

// What the mix makes of sound started at angle and distance.
ChannelRecording playOnce(SimpleSound* sound, int angle, int distance) {
    MixCapture capture(kDefaultMixerRate, 10);
    sound->setPosition(short(angle), static_cast<unsigned char>(distance));
    EXPECT_TRUE(sound->play());
    EXPECT_TRUE(waitForSilentChannels());
    EXPECT_TRUE(capture.waitForBuffers(2));
    return capture.stopAll();
}

double powerDecibels(const std::vector<double>& gains) {
    double power = 0;
    for (double gain : gains) power += gain * gain;
    return 10 * std::log10(power);
}

// Opens the mixer for layout; closes it and sets stereo again when the test is over, so that no
// mixer runs on as the process ends.
class SpeakerRingsTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (open) closeMixer();
        open = false;
        setSpeakerLayout(stereoLayout());
    }
    void useLayout(const SpeakerLayout& layout) {
        if (open) closeMixer();
        setSpeakerLayout(layout);
        open = openMixer();
    }

    TempDir dir;
    bool open = false;
};

SpeakerLayout layoutOf(const std::string& text) {
    SpeakerLayout layout;
    std::string expected;
    EXPECT_TRUE(parseSpeakerLayout(text, &layout, &expected)) << text;
    return layout;
}

TEST_F(SpeakerRingsTest, EveryChannelTakesTheLawsGainAtEveryAngle) {
    // A mono sound, and a stereo one whose left sounds alone in its first part, its right alone
    // in its second.
    WavData mono;
    mono.samples.assign(kPart, kLevel);
    ASSERT_TRUE(writeWav(dir.file("mono.wav"), mono));
    WavData stereo;
    stereo.channels = 2;
    for (std::size_t f = 0; f < 2 * kPart; ++f) {
        stereo.samples.push_back(f < kPart ? kLevel : 0);
        stereo.samples.push_back(f < kPart ? 0 : kLevel);
    }
    ASSERT_TRUE(writeWav(dir.file("stereo.wav"), stereo));

    struct Case {
        const char* layout;
        std::vector<int> angles;  // every speaker's, the midpoints, 0 and 359
        int lowFrequency;         // the low-frequency channel, -1 for none
    };
    const Case cases[] = {
        {"quad", {315, 45, 225, 135, 0, 90, 180, 270, 359}, -1},
        {"5.1", {330, 30, 0, 250, 110, 15, 70, 180, 290, 345, 359}, 3},
        {"0,60,120,180,240,300", {0, 60, 120, 180, 240, 300, 30, 90, 150, 210, 270, 330, 359}, -1},
        // Channels out of the ring's order, gaps of 90, 100, 80 and 90 degrees.
        {"200,10,280,100", {200, 10, 280, 100, 55, 150, 240, 325, 0, 359}, -1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.layout);
        const SpeakerLayout layout = layoutOf(test.layout);
        useLayout(layout);
        ASSERT_TRUE(open);
        std::string monoName = dir.file("mono.wav"), stereoName = dir.file("stereo.wav");
        auto monoSound = std::make_unique<SimpleSound>();
        auto stereoSound = std::make_unique<SimpleSound>();
        ASSERT_TRUE(monoSound->load(&monoName));
        ASSERT_TRUE(stereoSound->load(&stereoName));

        std::vector<double> powers;
        for (int angle : test.angles) {
            SCOPED_TRACE("angle " + std::to_string(angle));
            const ChannelRecording placed = playOnce(monoSound.get(), angle, 0);
            ASSERT_EQ(placed.channels.size(), std::size_t(layout.channels));
            const std::vector<double> gains = measuredGains(placed, 0);
            const std::vector<double> law = lawGains(layout, angle);
            for (int c = 0; c < layout.channels; ++c)
                EXPECT_NEAR(gains[std::size_t(c)], law[std::size_t(c)], 0.01) << "channel " << c;
            powers.push_back(powerDecibels(gains));
            if (test.lowFrequency >= 0) {
                EXPECT_EQ(peak(placed.channels[std::size_t(test.lowFrequency)], 0, placed.frames()),
                          0);
            }

            // The stereo sound's sides, 30 degrees either side of the angle.
            const ChannelRecording sides = playOnce(stereoSound.get(), angle, 0);
            const std::vector<double> left = measuredGains(sides, 0);
            const std::vector<double> right = measuredGains(sides, 1);
            const std::vector<double> leftLaw = lawGains(layout, angle - 30);
            const std::vector<double> rightLaw = lawGains(layout, angle + 30);
            for (int c = 0; c < layout.channels; ++c) {
                EXPECT_NEAR(left[std::size_t(c)], leftLaw[std::size_t(c)], 0.01) << "left " << c;
                EXPECT_NEAR(right[std::size_t(c)], rightLaw[std::size_t(c)], 0.01) << "right " << c;
            }
        }
        const auto [quietest, loudest] = std::minmax_element(powers.begin(), powers.end());
        EXPECT_LE(*loudest - *quietest, 0.1);
        monoSound.reset();
        stereoSound.reset();
    }
}

TEST_F(SpeakerRingsTest, DistanceAttenuatesAsInStereo) {
    WavData mono;
    mono.samples.assign(kPart, kLevel);
    ASSERT_TRUE(writeWav(dir.file("mono.wav"), mono));
    std::string name = dir.file("mono.wav");

    useLayout(stereoLayout());
    ASSERT_TRUE(open);
    auto sound = std::make_unique<SimpleSound>();
    ASSERT_TRUE(sound->load(&name));
    const double stereoNear = measuredGains(playOnce(sound.get(), 0, 0), 0)[0];
    const double stereoFar = measuredGains(playOnce(sound.get(), 0, 128), 0)[0];
    sound.reset();
    ASSERT_GT(stereoNear, 0.9);
    EXPECT_NEAR(stereoFar / stereoNear, 0.5, 0.01);

    for (const char* ring : {"quad", "5.1"}) {
        SCOPED_TRACE(ring);
        const SpeakerLayout layout = layoutOf(ring);
        useLayout(layout);
        ASSERT_TRUE(open);
        sound = std::make_unique<SimpleSound>();
        ASSERT_TRUE(sound->load(&name));
        // Straight at the front right speaker, channel 1 in both layouts.
        const int angle = layout.angles[1];
        const double ringNear = measuredGains(playOnce(sound.get(), angle, 0), 0)[1];
        const double ringFar = measuredGains(playOnce(sound.get(), angle, 128), 0)[1];
        sound.reset();
        EXPECT_NEAR(ringNear, 1, 0.01);
        EXPECT_NEAR(ringFar / ringNear, stereoFar / stereoNear, 0.01);
    }
}

}  // namespace
