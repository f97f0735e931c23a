// Reading numbers the way the C library's atoi does (leading white space, an optional sign, then
// decimal digits up to the first other character; 0 without digits), except that a value beyond
// the range of int saturates to INT_MAX or INT_MIN instead of being undefined.
#pragma once

#include <string>

int readInteger(const std::string& text);

// Adds two ints, saturating at the limits of int.
int addSaturating(int a, int b);
