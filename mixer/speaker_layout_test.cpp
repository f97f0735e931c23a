/*
 * Runs parseSpeakerLayout over two tables: texts that must be read, with the channels and angles
 * they give, and texts that must be refused with an explanation and without touching the caller's
 * layout.
 */
#include "mixer/speaker_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SpeakerLayoutTest, NamedLayoutsAndRingsReadAsTheirChannels) {
    struct Case {
        const char* text;
        int channels;
        std::vector<int> angles;
    };
    const int none = kNoSpeakerAngle;
    const Case cases[] = {
        {"stereo", 2, {270, 90}},
        {"quad", 4, {315, 45, 225, 135}},
        {"5.1", 6, {330, 30, 0, none, 250, 110}},
        {"0,90,180,270", 4, {0, 90, 180, 270}},
        {"359,91,180,270", 4, {359, 91, 180, 270}},
        {"0,60,120,180,240,300", 6, {0, 60, 120, 180, 240, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SpeakerLayout layout;
        std::string expected;
        ASSERT_TRUE(parseSpeakerLayout(c.text, &layout, &expected));
        EXPECT_EQ(layout.name, c.text);
        EXPECT_EQ(layout.channels, c.channels);
        // The array has room for six angles whatever the layout, so the comparison stops at the
        // layout's own channel count.
        EXPECT_EQ(std::vector<int>(layout.angles.begin(), layout.angles.begin() + c.channels),
                  c.angles);
    }
}

TEST(SpeakerLayoutTest, RingsThatDoNotSurroundTheListenerAreRefused) {
    // The gap that refuses a ring may be the one across 0: in 0,90,180,179 the step from 180 round
    // to 0 is exactly 180 degrees, already too wide.
    for (const char* text :
         {"", "Quad", "5.1 ", "0,90,180", "0,72,144,216,288", "0,60,120,180,240,300,330",
          "0,90,180,360", "0,90,,270", "0,90,180,270,", "-0,90,180,270", "0,90,180,27O",
          "0,90,90,270", "0,10,20,30", "0,90,180,179", "0,1,2,3,4,5", "0,45,90,180"}) {
        SCOPED_TRACE(text);
        SpeakerLayout layout = stereoLayout();
        std::string expected;
        EXPECT_FALSE(parseSpeakerLayout(text, &layout, &expected));
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(layout.name, "stereo");  // left as it was
    }
}

}  // namespace
