// Every short text over a small alphabet, for tests that check a text function exhaustively
// against a plain statement of what it must do.
#pragma once

#include <string>
#include <vector>

// Every text of up to maxLength characters drawn from alphabet, the empty one first, shorter
// texts before longer ones.
std::vector<std::string> allTexts(const std::string& alphabet, int maxLength);
