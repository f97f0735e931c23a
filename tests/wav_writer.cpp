/*
 * Encodes samples into a sound file held in memory, then saves the bytes when a path is given.
 * wavBytes and soundFileBytes each pass a callback to writeToMemory, which opens a libsndfile
 * writer on a MemoryFile and lets the callback feed it through writeInBlocks. An empty string
 * stands for failure on the way up, and writeBytes turns it into false. sineWave and sineSound
 * make input for the two encoders.
 */
#include "tests/wav_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace {

// A file in memory for libsndfile's virtual I/O: writers seek back to fill in their headers.
struct MemoryFile {
    std::string bytes;
    sf_count_t position = 0;
};

sf_count_t memoryLength(void* user) {
    return sf_count_t(static_cast<MemoryFile*>(user)->bytes.size());
}

// Returns the new position, or -1 with the position unchanged when the target lies before the
// start. A target past the end is accepted: a read there gets 0 bytes, and a write first fills the
// gap with zeros.
sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    MemoryFile* file = static_cast<MemoryFile*>(user);
    const sf_count_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? file->position
                                                 : sf_count_t(file->bytes.size());
    if (base + offset < 0) return -1;
    file->position = base + offset;
    return file->position;
}

sf_count_t memoryRead(void* out, sf_count_t count, void* user) {
    MemoryFile* file = static_cast<MemoryFile*>(user);
    const sf_count_t size = sf_count_t(file->bytes.size());
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - file->position));
    if (n > 0) std::memcpy(out, file->bytes.data() + file->position, size_t(n));
    file->position += n;
    return n;
}

sf_count_t memoryWrite(const void* in, sf_count_t count, void* user) {
    MemoryFile* file = static_cast<MemoryFile*>(user);
    const size_t end = size_t(file->position + count);
    // Grows but never shrinks, so rewriting a header at offset 0 keeps the audio behind it. With
    // 100 bytes held, 44 written at 0 leave 100, while 20 written at 90 make 110.
    if (end > file->bytes.size()) file->bytes.resize(end);
    std::memcpy(&file->bytes[size_t(file->position)], in, size_t(count));
    file->position += count;
    return count;
}

sf_count_t memoryTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

// Opens a libsndfile writer over memory, hands it to write, and returns the bytes written.
template <typename Write>
std::string writeToMemory(int sampleRate, int channels, int format, Write write,
                          std::string* error) {
    SF_VIRTUAL_IO io = {memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    MemoryFile memory;
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (file == nullptr) {
        if (error != nullptr) *error = sf_strerror(nullptr);
        return "";
    }
    const bool written = write(file);
    // Fetched before sf_close, which frees the handle the message belongs to.
    if (!written && error != nullptr) *error = sf_strerror(file);
    // The close stands first in the condition so that it happens even when write failed. It also
    // completes the file through the callbacks, so memory must outlive the handle and its bytes
    // are taken after this line.
    if (sf_close(file) != 0 || !written) return "";
    return memory.bytes;
}

// Hands frames to write a block at a time (write(first sample, frames) returns the frames written):
// libvorbis's encoder crashes on a minute of samples in one call.
template <typename Write>
bool writeInBlocks(sf_count_t frames, int channels, Write write) {
    const sf_count_t block = 4096;
    for (sf_count_t at = 0; at < frames; at += block) {
        // The last block may be short: 10000 stereo frames go out as 4096, 4096 and 1808, starting
        // at samples 0, 8192 and 16384.
        const sf_count_t count = std::min(block, frames - at);
        if (write(at * channels, count) != count) return false;
    }
    return true;
}

bool writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Empty bytes mean the encoding failed, so they count as a failed write even when the stream
    // is good.
    return !bytes.empty() && static_cast<bool>(file);
}

}  // namespace

std::string wavBytes(const WavData& data) {
    // A frame is one sample per channel, so 6 stereo samples are 3 frames. The division drops an
    // incomplete last frame, and channels must not be 0.
    const sf_count_t frames = sf_count_t(data.samples.size()) / data.channels;
    return writeToMemory(
        data.sampleRate, data.channels, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
        [&](SNDFILE* file) {
            return writeInBlocks(frames, data.channels, [&](sf_count_t at, sf_count_t count) {
                return sf_writef_short(file, data.samples.data() + at, count);
            });
        },
        nullptr);
}

bool writeWav(const std::string& path, const WavData& data) {
    return writeBytes(path, wavBytes(data));
}

WavData sineWave(double frequencyHz, int milliseconds, int amplitude, int sampleRate) {
    WavData data;
    data.sampleRate = sampleRate;
    // Multiplied before dividing, to keep parts of a second: 100 ms at 22050 gives 2205 samples.
    const int count = sampleRate * milliseconds / 1000;
    data.samples.reserve(static_cast<size_t>(count));
    const double step = 2.0 * M_PI * frequencyHz / sampleRate;
    for (int i = 0; i < count; ++i)
        data.samples.push_back(
            static_cast<std::int16_t>(std::lround(amplitude * std::sin(step * i))));
    return data;
}

std::string soundFileBytes(const SoundData& data, int format, std::string* error) {
    const sf_count_t frames = sf_count_t(data.samples.size()) / data.channels;
    return writeToMemory(
        data.sampleRate, data.channels, format,
        [&](SNDFILE* file) {
            return writeInBlocks(frames, data.channels, [&](sf_count_t at, sf_count_t count) {
                return sf_writef_float(file, data.samples.data() + at, count);
            });
        },
        error);
}

bool writeSoundFile(const std::string& path, const SoundData& data, int format) {
    return writeBytes(path, soundFileBytes(data, format));
}

SoundData sineSound(double frequencyHz, int milliseconds, int sampleRate, int channels, double peak,
                    const std::vector<bool>& tone) {
    SoundData data;
    data.sampleRate = sampleRate;
    data.channels = channels;
    const long frames = long(sampleRate) * milliseconds / 1000;
    data.samples.reserve(size_t(frames) * size_t(channels));
    const double step = 2.0 * M_PI * frequencyHz / sampleRate;
    for (long i = 0; i < frames; ++i) {
        const float value = float(peak * std::sin(step * double(i)));
        for (int c = 0; c < channels; ++c) {
            // A channel beyond the end of a non-empty tone is silent: with three channels and tone
            // {false, true}, channel 1 alone sounds.
            const bool sounding = tone.empty() || (size_t(c) < tone.size() && tone[size_t(c)]);
            data.samples.push_back(sounding ? value : 0.0f);
        }
    }
    return data;
}
