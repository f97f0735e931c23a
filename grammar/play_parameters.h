// Reading a "_param" value: loop count ("_infinite" or 0 to 998), angle (0 to 360) and distance
// (0 to 255). Each field is judged on its own; a rejected one takes its default and is reported.
#pragma once

#include <string>
#include <vector>

// Loop count that means "play until stopped".
constexpr unsigned int kEndlessLoops = 1000;

// The play parameters of a song. The defaults are those of a playlist before its first "_param",
// and what a rejected field falls back to.
struct PlayParameters {
    unsigned int loops = 1;
    short angle = 0;
    unsigned char distance = 100;
};

// Updates the current play parameters *current from *value (its enclosing parentheses removed in
// place). True when three or more fields were present and none was rejected; with fewer than
// three fields nothing is written. What a rejection says goes to *lines, one line each, for the
// loading to print where the song is grown.
bool readSoundParameters(std::string* value, PlayParameters* current,
                         std::vector<std::string>* lines);
