// Writes small PCM WAV files for tests and the example scene, so no sound file comes from
// elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sound/mixer_settings.h"

// 16-bit signed PCM, interleaved when channels is 2.
struct WavData {
    int sampleRate = kDefaultMixerRate;
    int channels = 1;
    std::vector<std::int16_t> samples;
};

// The bytes of a RIFF/WAVE file holding data.
std::string wavBytes(const WavData& data);
// Writes data to path; false when the file cannot be written.
bool writeWav(const std::string& path, const WavData& data);

// A mono sine of the given frequency, length and peak amplitude (0..32767).
WavData sineWave(double frequencyHz, int milliseconds, int amplitude = 16000,
                 int sampleRate = kDefaultMixerRate);
