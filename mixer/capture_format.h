// The file formats a capture of the mix can be written in, chosen by the file's extension: WAV,
// which counts its bytes in 32 bits and so holds at most 4 GB, and FLAC (lossless), Sony Wave64,
// RF64 and raw samples (little-endian, interleaved, no header), which hold a capture of any
// length. Every one is 16-bit PCM at the mixer's rate and channels, whatever their number.
#pragma once

#include <cstdint>
#include <string>

struct CaptureFormat {
    const char* extension;  // with its dot, in lower case
    int sndfileFormat;      // libsndfile's major and subtype format
    bool limitedTo4Gb;
};

// The format of a capture written to path, by its extension in any case; null for any other.
const CaptureFormat* captureFormatOf(const std::string& path);

// True when path is a named pipe, which a capture streams raw samples into whatever its name.
bool isNamedPipe(const std::string& path);

// The extensions, for a message: ".wav, .flac, .w64, .rf64 or .raw".
std::string captureExtensions();
