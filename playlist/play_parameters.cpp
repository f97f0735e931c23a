/*
 * Turns the text of a play-parameter value into loop count, angle and distance, written straight
 * into the caller's current parameters. The value is stripped of its parentheses and split at
 * commas, then one reader per field checks the range and stores either the number or the default.
 * A refused field therefore still overwrites what an earlier value left there.
 */
#include "playlist/play_parameters.h"

#include <iostream>
#include <string>

#include "patterns/song.h"
#include "text/number_reading.h"
#include "text/splitting.h"

namespace {

// Loop counts above this are refused as numbers: 1000 means endless and is asked for by name.
constexpr int kMaxLoops = 998;
constexpr int kMaxAngle = 360;
// The largest value an unsigned char holds, so the narrowing cast in readDistance loses nothing.
constexpr int kMaxDistance = 255;

const PlayParameters kDefaults;

bool readLoops(const std::string& field, unsigned int* loops) {
    if (field == "_infinite") {
        *loops = kEndlessLoops;
        return true;
    }
    int n = readInteger(field);
    if (n < 0 || n > kMaxLoops) {
        // Prints the number as read, not the field's text.
        std::cout << "can't understand as number of times loop \"" << n << "\"" << std::endl;
        std::cout << "number of times loop set to 1" << std::endl;
        *loops = kDefaults.loops;
        return false;
    }
    *loops = static_cast<unsigned int>(n);
    return true;
}

bool readAngle(const std::string& field, short* angle) {
    int n = readInteger(field);
    if (n < 0 || n > kMaxAngle) {
        std::cout << "can't understand as angle \"" << n << "\"" << std::endl;
        *angle = kDefaults.angle;
        return false;
    }
    *angle = static_cast<short>(n);
    return true;
}

bool readDistance(const std::string& field, unsigned char* distance) {
    int n = readInteger(field);
    if (n < 0 || n > kMaxDistance) {
        std::cout << "can't understand as distance " << n << ", must be 0-255." << std::endl;
        *distance = kDefaults.distance;
        return false;
    }
    *distance = static_cast<unsigned char>(n);
    return true;
}

}  // namespace

bool readSoundParameters(std::string* value, PlayParameters* current) {
    pealParenthesis(value);
    Pieces fields;
    devideStringByStringEx(value, ",", &fields, false);
    // Returns before any write, so *current keeps its values; fields past the third are ignored.
    if (fields.size() < 3) {
        std::cout << "too few arguments for param" << std::endl;
        std::cout << "playlist.txt is set to parameter" << std::endl;
        return false;
    }

    // Every field is judged, even after an earlier one was refused, so all messages appear.
    Pieces::const_iterator field = fields.begin();
    bool accepted = readLoops(*field, &current->loops);
    ++field;
    // The call stands left of && so that it runs even when accepted is already false: (3,400,-3)
    // stores 3 and two defaults, prints both complaints and returns false.
    accepted = readAngle(*field, &current->angle) && accepted;
    ++field;
    accepted = readDistance(*field, &current->distance) && accepted;
    return accepted;
}
