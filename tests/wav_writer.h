// Writes sound files for tests, benchmarks and the example scenes with libsndfile's writer, so
// that no sound file comes from elsewhere: 16-bit PCM WAV from WavData, and any form libsndfile
// writes (WAV of every depth, AIFF-C, FLAC, Ogg Vorbis, Opus, MP3, ...) from SoundData.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The rate files are written at unless asked otherwise: the mixer's default rate, so that such a
// file plays unconverted (the sound tests hold the two equal).
constexpr int kWavWriterRate = 22050;

// 16-bit signed PCM, interleaved when channels is 2.
struct WavData {
    int sampleRate = kWavWriterRate;
    int channels = 1;
    std::vector<std::int16_t> samples;
};

// The bytes of a RIFF/WAVE file holding data.
std::string wavBytes(const WavData& data);
// Writes data to path; false when the file cannot be written.
bool writeWav(const std::string& path, const WavData& data);

// A mono sine of the given frequency, length and peak amplitude (0..32767).
WavData sineWave(double frequencyHz, int milliseconds, int amplitude = 16000,
                 int sampleRate = kWavWriterRate);

// Samples from -1 to 1, interleaved.
struct SoundData {
    int sampleRate = kWavWriterRate;
    int channels = 1;
    std::vector<float> samples;
};

// The bytes of a file of data in format, a libsndfile format code such as
// SF_FORMAT_WAV | SF_FORMAT_PCM_24; empty (with the reason in *error, when given) when libsndfile
// cannot write that form.
std::string soundFileBytes(const SoundData& data, int format, std::string* error = nullptr);
// Writes such a file to path; false when it cannot be written.
bool writeSoundFile(const std::string& path, const SoundData& data, int format);

// A sine of the given frequency, length and peak (0 to 1) on each channel that `tone` marks
// (every channel when it is empty); the other channels are silent.
SoundData sineSound(double frequencyHz, int milliseconds, int sampleRate, int channels,
                    double peak = 0.5, const std::vector<bool>& tone = {});
