#include "tests/wav_writer.h"

#include <cmath>
#include <fstream>

namespace {

void putLittleEndian(std::string* out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

std::string wavBytes(const WavData& data) {
    const std::uint32_t dataSize = static_cast<std::uint32_t>(data.samples.size() * 2);
    const std::uint32_t blockAlign = static_cast<std::uint32_t>(data.channels * 2);
    std::string out = "RIFF";
    putLittleEndian(&out, 36 + dataSize, 4);
    out += "WAVEfmt ";
    putLittleEndian(&out, 16, 4);  // size of the format block
    putLittleEndian(&out, 1, 2);   // PCM
    putLittleEndian(&out, static_cast<std::uint32_t>(data.channels), 2);
    putLittleEndian(&out, static_cast<std::uint32_t>(data.sampleRate), 4);
    putLittleEndian(&out, static_cast<std::uint32_t>(data.sampleRate) * blockAlign, 4);
    putLittleEndian(&out, blockAlign, 2);
    putLittleEndian(&out, 16, 2);  // bits per sample
    out += "data";
    putLittleEndian(&out, dataSize, 4);
    for (std::int16_t s : data.samples) putLittleEndian(&out, static_cast<std::uint16_t>(s), 2);
    return out;
}

bool writeWav(const std::string& path, const WavData& data) {
    std::ofstream file(path, std::ios::binary);
    const std::string bytes = wavBytes(data);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

WavData sineWave(double frequencyHz, int milliseconds, int amplitude, int sampleRate) {
    WavData data;
    data.sampleRate = sampleRate;
    const int count = sampleRate * milliseconds / 1000;
    data.samples.reserve(static_cast<size_t>(count));
    const double step = 2.0 * M_PI * frequencyHz / sampleRate;
    for (int i = 0; i < count; ++i)
        data.samples.push_back(
            static_cast<std::int16_t>(std::lround(amplitude * std::sin(step * i))));
    return data;
}
