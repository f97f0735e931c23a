// Sound files that must be refused, for the tests of the loader and of the real program: files
// that are no sound, WAV headers that once crashed the program, and sounds out of bounds. Each
// comes with the reason the load failure line gives after the file's name: libsndfile's own
// (found by opening the file, so no test holds libsndfile's wording) or the loader's bound.
#pragma once

#include <string>
#include <vector>

struct BrokenSound {
    std::string name;
    std::string bytes;
    std::string reason;  // empty: whatever libsndfile says when it opens the file
};

std::vector<BrokenSound> brokenSounds();

// The reason libsndfile gives for refusing the file at path (empty when it opens it).
std::string libsndfileReason(const std::string& path);

// A mono 16-bit 22050 Hz WAV file of a short tone with one field of its format block, at offset
// from the block's start (2: channels, 4: rate, 12: block align), set to value of bytes bytes;
// or, with offset -4, the block's own size.
std::string patchedWav(int format, int offset, unsigned value, int bytes);
