// --speakers through the real program: the files a render or a recording writes for each layout,
// their channels and mask, stereo as it always was, and the layouts refused.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/audio_analysis.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

// One click at angle, close, twice.
void writeScene(const TempDir& dir, int angle) {
    WavData click;
    // Every sample holds the same value, 12000, so a click played at full volume on one channel
    // peaks there at exactly 12000, and any share spread to a neighbouring speaker would show as a
    // lower peak.
    click.samples.assign(300, 12000);
    ASSERT_TRUE(writeWav(dir.file("click.wav"), click));
    dir.write("playlist.txt", "a = (_main = (c, 300); _param = (2, " + std::to_string(angle) +
                                  ", 0); c = \"click.wav\";);\n");
}

// Compared element by element with the map read from a file, so the order counts as much as the
// set: index 1 is the right front speaker.
const std::vector<int> kQuadMap = {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT,
                                   SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT};
// The low-frequency channel stands fourth, between the centre and the rear pair. A ring of six
// listed angles is expected to carry this same map, although none of its speakers is named as a
// low-frequency one.
const std::vector<int> kFiveOneMap = {SF_CHANNEL_MAP_LEFT,      SF_CHANNEL_MAP_RIGHT,
                                      SF_CHANNEL_MAP_CENTER,    SF_CHANNEL_MAP_LFE,
                                      SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT};

// A note straight at the second speaker of each layout is in the file's second channel alone, so
// the file's channels stand in the order the layout names its speakers, and the mask says which
// those are.
TEST(SpeakersTest, RendersAndRecordingsHoldTheLayoutsChannelsWithItsMask) {
    struct Case {
        const char* layout;
        int angle;  // of its second speaker
        std::vector<int> map;
        bool record;
    };
    // Each angle is the layout's second: 45 in quad's 315, 45, 225, 135, and 80 in 350,80,170,260.
    // The last two cases repeat the named layouts through --record, since a recording must give
    // the same channels as a render.
    const Case cases[] = {
        {"quad", 45, kQuadMap, false},
        {"5.1", 30, kFiveOneMap, false},
        {"0,60,120,180,240,300", 60, kFiveOneMap, false},
        {"350,80,170,260", 80, kQuadMap, false},
        {"quad", 45, kQuadMap, true},
        {"5.1", 30, kFiveOneMap, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + (c.record ? " recorded" : " rendered"));
        TempDir dir;
        writeScene(dir, c.angle);
        ProgramRunner program(dir.path());
        ASSERT_EQ(program.runToEnd(
                      {"--speakers", c.layout, c.record ? "--record" : "--render", "out.wav"}),
                  0)
            << program.errorOutput();
        ChannelRecording mix;
        std::vector<int> map;
        ASSERT_TRUE(readChannelsFile(dir.file("out.wav"), &mix, &map));
        // The loop below runs over the channels found, so a file with too few would pass it
        // unnoticed without this check.
        ASSERT_EQ(mix.channels.size(), c.map.size());
        EXPECT_EQ(map, c.map);
        for (std::size_t channel = 0; channel < mix.channels.size(); ++channel) {
            // The peak is taken over the whole file, so both passes of the song count and a single
            // stray sample on another channel fails the case.
            const int loudest = peak(mix.channels[channel], 0, mix.frames());
            if (channel == 1) {
                EXPECT_EQ(loudest, 12000);
            } else {
                EXPECT_EQ(loudest, 0) << "channel " << channel;
            }
        }
    }
}

TEST(SpeakersTest, StereoRendersTheSameFileWithOrWithoutTheOption) {
    TempDir dir;
    // At 300 degrees the click is off centre, so swapped sides would change the file.
    writeScene(dir, 300);
    ProgramRunner plain(dir.path());
    ASSERT_EQ(plain.runToEnd({"--render", "plain.wav", "--seed", "5"}), 0);
    ProgramRunner stereo(dir.path());
    ASSERT_EQ(stereo.runToEnd({"--speakers", "stereo", "--render", "stereo.wav", "--seed", "5"}),
              0);
    // The two runs write to different file names, so this also requires that standard output does
    // not mention the name.
    EXPECT_EQ(stereo.lines(), plain.lines());
    const std::string bytes = fileBytes(dir.file("plain.wav"));
    EXPECT_EQ(fileBytes(dir.file("stereo.wav")), bytes);
    // Plain PCM WAV (format tag 1) of two channels, with no mask.
    ASSERT_GT(bytes.size(), 24u);
    // A RIFF header takes 12 bytes, then come the chunk's name and its size, 4 bytes each: the
    // format tag starts at 20 and the channel count at 22. Both are little-endian, so the low byte
    // comes first.
    EXPECT_EQ(bytes.compare(12, 4, "fmt "), 0);
    EXPECT_EQ(bytes[20], 1);
    EXPECT_EQ(bytes[22], 2);
}

TEST(SpeakersTest, ACheckNamesARingsSpeakers) {
    TempDir dir;
    writeScene(dir, 0);
    struct Case {
        const char* layout;
        std::string line;  // empty: none
    };
    // The low-frequency channel has no angle, so 5.1 lists five angles for its six channels, in
    // the order of kFiveOneMap.
    const Case cases[] = {
        {"stereo", ""},
        {"quad", "speakers: quad: 4 channels at 315, 45, 225, 135 degrees"},
        {"5.1", "speakers: 5.1: 6 channels at 330, 30, 0, low frequencies, 250, 110 degrees"},
        {"0,90,180,270", "speakers: 0,90,180,270: 4 channels at 0, 90, 180, 270 degrees"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        ProgramRunner program(dir.path());
        ASSERT_EQ(program.runToEnd({"--check", "--speakers", c.layout}), 0)
            << program.errorOutput();
        const std::vector<std::string> lines = program.lines();
        ASSERT_GE(lines.size(), 4u) << joinLines(lines);
        EXPECT_EQ(lines[2].rfind("check: 1 song(s)", 0), 0u) << lines[2];
        // Stereo prints no speakers line, so the first song's line moves up into its place.
        if (c.line.empty()) {
            EXPECT_EQ(lines[3].rfind("song ", 0), 0u) << lines[3];
        } else {
            EXPECT_EQ(lines[3], c.line);
        }
    }
}

TEST(SpeakersTest, ALayoutThatCannotBeReadIsAUsageError) {
    TempDir dir;
    writeScene(dir, 0);
    // An unknown name, three angles only, four angles that leave 330 degrees open between 30 and
    // 0, and one angle given twice.
    for (const char* layout : {"surround", "0,90,180", "0,10,20,30", "0,90,90,270"}) {
        SCOPED_TRACE(layout);
        ProgramRunner program(dir.path());
        EXPECT_EQ(program.runToEnd({"--speakers", layout}), 2);
        EXPECT_NE(program.errorOutput().find(std::string("invalid --speakers '") + layout +
                                             "': expected stereo, quad, 5.1"),
                  std::string::npos)
            << program.errorOutput();
        // The layout is refused before anything reaches standard output.
        EXPECT_TRUE(program.lines().empty());
    }
}

TEST(SpeakersTest, ADeviceThatCannotBeOpenedNamesTheLayout) {
    TempDir dir;
    writeScene(dir, 0);
    ProgramRunner program(dir.path());
    // A driver name SDL does not know makes the opening fail on every machine, with or without a
    // sound card.
    program.setEnv("SDL_AUDIODRIVER", "no-such-driver");
    EXPECT_EQ(program.runToEnd({"--speakers", "5.1"}), 255);
    const std::string errors = program.errorOutput();
    EXPECT_NE(errors.find("quellvar: the device cannot play 5.1: 6 channels at "),
              std::string::npos)
        << errors;
    // SDL's reason stands in the line that says nothing could be opened.
    EXPECT_NE(errors.find("quellvar: no audio device could be opened"), std::string::npos)
        << errors;
}

}  // namespace
