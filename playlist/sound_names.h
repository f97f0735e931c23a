// The sound files a cleaned playlist names, found before its trees grow so that they can be
// decoded ahead (sound/decode_ahead.h). A note is written as a name between two double quotes, so
// the text between each pair of double quotes is taken as a name: a guess that costs only a
// wasted decode when it is wrong, since every note still loads its own file by its own text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The texts between the first and second double quote, the third and fourth, and so on, each
// once, in the order of the text.
std::vector<std::string> soundNamesIn(std::string_view text);
