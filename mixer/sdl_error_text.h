// SDL's error text, copied out. SDL 1.2 formats every error text into one static buffer, so two
// threads reading their errors at the same moment garbled each other's message (a NUL byte in
// the middle of a line): the text is copied under a lock, by every reader alike.
#pragma once

#include <string>

std::string sdlErrorText();
