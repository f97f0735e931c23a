// Reading a "_param" value: loop count ("_infinite" or 0 to 998), angle (0 to 360) and distance
// (0 to 255). Each field is judged on its own; a rejected one takes its default and is reported.
#pragma once

#include <string>

// Updates the current play parameters from *value (its enclosing parentheses removed in place).
// True when three or more fields were present and none was rejected; with fewer than three
// fields nothing is written.
bool readSoundParameters(std::string* value, unsigned int* loops, short* angle,
                         unsigned char* distance);
