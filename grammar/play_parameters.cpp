/*
 * Turns the text of a play-parameter value into numbers. The value loses its enclosing
 * parentheses, is cut at commas, and its first three fields go in turn to one reader each, which
 * checks the range and writes straight into the caller's current parameters. Messages are
 * collected in the caller's list, not printed here.
 */
#include "grammar/play_parameters.h"

#include <iostream>
#include <string>

#include "text/number_reading.h"
#include "text/splitting.h"

namespace {

// Loop counts above this are refused as numbers: 1000 means endless and is asked for by name.
constexpr int kMaxLoops = 998;
constexpr int kMaxAngle = 360;
constexpr int kMaxDistance = 255;

const PlayParameters kDefaults;

bool readLoops(const std::string& field, unsigned int* loops, std::vector<std::string>* lines) {
    if (field == "_infinite") {
        *loops = kEndlessLoops;
        return true;
    }
    // Text without leading digits reads as 0, which is in range, so "many" is accepted as 0 loops.
    int n = readInteger(field);
    if (n < 0 || n > kMaxLoops) {
        lines->push_back("can't understand as number of times loop \"" + std::to_string(n) + "\"");
        lines->push_back("number of times loop set to 1");
        *loops = kDefaults.loops;
        return false;
    }
    *loops = static_cast<unsigned int>(n);
    return true;
}

bool readAngle(const std::string& field, short* angle, std::vector<std::string>* lines) {
    int n = readInteger(field);
    // Judged while still an int: 65626 narrowed to a short first would become 90 and pass.
    if (n < 0 || n > kMaxAngle) {
        lines->push_back("can't understand as angle \"" + std::to_string(n) + "\"");
        *angle = kDefaults.angle;
        return false;
    }
    *angle = static_cast<short>(n);
    return true;
}

bool readDistance(const std::string& field, unsigned char* distance,
                  std::vector<std::string>* lines) {
    int n = readInteger(field);
    if (n < 0 || n > kMaxDistance) {
        lines->push_back("can't understand as distance " + std::to_string(n) + ", must be 0-255.");
        *distance = kDefaults.distance;
        return false;
    }
    *distance = static_cast<unsigned char>(n);
    return true;
}

}  // namespace

bool readSoundParameters(std::string* value, PlayParameters* current,
                         std::vector<std::string>* lines) {
    pealParenthesis(value);
    Pieces fields;
    devideStringByStringEx(value, ",", &fields, false);
    // Checked before any reader runs, so a short value leaves *current untouched. An empty middle
    // field still counts: "3,,50" gives angle 0.
    if (fields.size() < 3) {
        lines->push_back("too few arguments for param");
        lines->push_back("playlist.txt is set to parameter");
        return false;
    }

    // Every field is judged, even after an earlier one was refused, so all messages appear.
    Pieces::const_iterator field = fields.begin();
    bool accepted = readLoops(*field, &current->loops, lines);
    ++field;
    // The reader stands left of &&, so it runs even when accepted is already false. "(3,400,-3)"
    // thus stores 3, 0 and 100 and reports both refusals.
    accepted = readAngle(*field, &current->angle, lines) && accepted;
    ++field;
    accepted = readDistance(*field, &current->distance, lines) && accepted;
    return accepted;
}
