#include "grammar/play_parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Values no field can produce by accident, so an unwritten parameter shows.
constexpr unsigned int kUntouchedLoops = 77;
constexpr short kUntouchedAngle = 77;
constexpr unsigned char kUntouchedDistance = 77;

struct ParamCase {
    const char* value;
    bool accepted;
    unsigned int loops;
    short angle;
    unsigned char distance;
    const char* printed;
};

const char kTooFew[] = "too few arguments for param\nplaylist.txt is set to parameter\n";

TEST(ReadSoundParametersTest, JudgesEachFieldOnItsOwn) {
    const ParamCase cases[] = {
        {"(3,90,50)", true, 3, 90, 50, ""},
        {"3,90,50", true, 3, 90, 50, ""},
        {"(_infinite,270,80)", true, 1000, 270, 80, ""},
        {"(998,360,255)", true, 998, 360, 255, ""},
        {"(0,0,0)", true, 0, 0, 0, ""},
        {"(999,0,0)", false, 1, 0, 0,
         "can't understand as number of times loop \"999\"\nnumber of times loop set to 1\n"},
        {"(1000,0,0)", false, 1, 0, 0,
         "can't understand as number of times loop \"1000\"\nnumber of times loop set to 1\n"},
        {"(-1,0,0)", false, 1, 0, 0,
         "can't understand as number of times loop \"-1\"\nnumber of times loop set to 1\n"},
        {"(3,400,-3)", false, 3, 0, 100,
         "can't understand as angle \"400\"\ncan't understand as distance -3, must be 0-255.\n"},
        {"(3,361,256)", false, 3, 0, 100,
         "can't understand as angle \"361\"\ncan't understand as distance 256, must be 0-255.\n"},
        {"(-5,-1,9)", false, 1, 0, 9,
         "can't understand as number of times loop \"-5\"\nnumber of times loop set to 1\n"
         "can't understand as angle \"-1\"\n"},
        // The keyword is matched whole and case-sensitively, and only in the first field.
        {"(_Infinite,1,2)", true, 0, 1, 2, ""},
        {"(many,1,2)", true, 0, 1, 2, ""},
        {"(_infinite_,1,2)", true, 0, 1, 2, ""},
        {"(4,_infinite,2)", true, 4, 0, 2, ""},
        // Each field reads like atoi: sign, leading digits, then anything.
        {"(3.5,3x,+3)", true, 3, 3, 3, ""},
        {"(3,,50)", true, 3, 0, 50, ""},
        {"(3,90,50,7)", true, 3, 90, 50, ""},
        {"(3,90,50,junk,-9)", true, 3, 90, 50, ""},
        // One pair of parentheses goes; the inner ones stay in the fields.
        {"((3,90,50))", true, 0, 90, 50, ""},
        // Numbers too long for an int saturate instead of wrapping into range.
        {"(99999999999,4294967386,-99999999999)", false, 1, 0, 100,
         "can't understand as number of times loop \"2147483647\"\n"
         "number of times loop set to 1\n"
         "can't understand as angle \"2147483647\"\n"
         "can't understand as distance -2147483648, must be 0-255.\n"},
        // Nor is a number narrowed to its field's type before it is judged.
        {"(4294967297,65626,300)", false, 1, 0, 100,
         "can't understand as number of times loop \"2147483647\"\n"
         "number of times loop set to 1\n"
         "can't understand as angle \"65626\"\n"
         "can't understand as distance 300, must be 0-255.\n"},
        // With fewer than three fields nothing is written.
        {"(3,90)", false, kUntouchedLoops, kUntouchedAngle, kUntouchedDistance, kTooFew},
        {"(,90,50)", false, kUntouchedLoops, kUntouchedAngle, kUntouchedDistance, kTooFew},
        {"", false, kUntouchedLoops, kUntouchedAngle, kUntouchedDistance, kTooFew},
        {",", false, kUntouchedLoops, kUntouchedAngle, kUntouchedDistance, kTooFew},
        {"()", false, kUntouchedLoops, kUntouchedAngle, kUntouchedDistance, kTooFew},
    };
    for (const ParamCase& c : cases) {
        SCOPED_TRACE(c.value);
        std::string value = c.value;
        PlayParameters current{kUntouchedLoops, kUntouchedAngle, kUntouchedDistance};
        std::vector<std::string> lines;
        EXPECT_EQ(readSoundParameters(&value, &current, &lines), c.accepted);
        std::string printed;
        for (const std::string& line : lines) printed += line + "\n";
        EXPECT_EQ(printed, c.printed);
        EXPECT_EQ(current.loops, c.loops);
        EXPECT_EQ(current.angle, c.angle);
        EXPECT_EQ(current.distance, c.distance);
    }
}

TEST(ReadSoundParametersTest, RemovesTheEnclosingParenthesesInPlace) {
    std::string value = "(_infinite,270,80)";
    PlayParameters current;
    std::vector<std::string> lines;
    readSoundParameters(&value, &current, &lines);
    EXPECT_EQ(value, "_infinite,270,80");
}

}  // namespace
