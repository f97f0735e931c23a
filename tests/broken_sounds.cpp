/*
 * Builds sound files in memory that a loader must refuse: an empty one, one cut short, fixed-seed
 * noise, and WAV files whose header fields are overwritten in place. An empty expected reason
 * leaves the wording to libsndfile, which libsndfileReason asks by opening the file.
 */
#include "tests/broken_sounds.h"

#include <sndfile.h>

#include <random>

#include "tests/wav_writer.h"

namespace {

// Overwrites without growing, so bytes must already reach at + count. For example, 384001
// (0x5DC01) over four bytes becomes 01 DC 05 00.
void putLittleEndian(std::string* bytes, std::size_t at, unsigned value, int count) {
    for (int i = 0; i < count; ++i) (*bytes)[at + size_t(i)] = char((value >> (8 * i)) & 0xff);
}

}  // namespace

std::string patchedWav(int format, int offset, unsigned value, int bytes) {
    std::string wav = soundFileBytes(sineSound(440, 100, 22050, 1), SF_FORMAT_WAV | format);
    // Skips the four-byte tag and the four-byte size after it, so offset 4 lands on the rate and
    // -4 on the size.
    const std::size_t block = wav.find("fmt ") + 8;
    putLittleEndian(&wav, block + size_t(offset), value, bytes);
    return wav;
}

std::vector<BrokenSound> brokenSounds() {
    const std::string good = wavBytes(sineWave(440, 200));
    std::mt19937 random(7);
    std::string noise;
    for (int i = 0; i < 5000; ++i) noise.push_back(static_cast<char>(random() & 0xff));

    // 8-bit mono at 1000 Hz long enough that at 22050 Hz in stereo it passes 1 GiB.
    std::string huge =
        soundFileBytes(sineSound(440, 10, 1000, 1), SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    // At 1000 Hz this lasts 12500 s; at 22050 Hz it becomes 275625000 frames of 4 bytes, about
    // 1051.4 MiB, which the expected line gives as 1052.
    const unsigned frames = 12500000;
    const std::size_t data = huge.find("data") + 4;
    huge.resize(data + 4 + frames, char(0x80));
    // Both sizes must match the longer data; the RIFF one leaves out its own first 8 bytes.
    putLittleEndian(&huge, data, frames, 4);
    putLittleEndian(&huge, 4, unsigned(huge.size() - 8), 4);

    const int pcm16 = SF_FORMAT_PCM_16;
    const std::string belowBound = "a sample rate of ";
    return {
        {"empty", "", ""},
        {"header cut short", good.substr(0, 30), ""},
        {"random bytes", noise, ""},
        {"no channels", patchedWav(pcm16, 2, 0, 2), ""},
        {"IMA ADPCM with no channels", patchedWav(SF_FORMAT_IMA_ADPCM, 2, 0, 2), ""},
        {"MS ADPCM with a block align of 0", patchedWav(SF_FORMAT_MS_ADPCM, 12, 0, 2), ""},
        {"a format block of 4 bytes", patchedWav(pcm16, -4, 4, 4), ""},
        {"a rate of 0 Hz", patchedWav(pcm16, 4, 0, 4), ""},
        {"a rate of 1 Hz", patchedWav(pcm16, 4, 1, 4),
         belowBound + "1 Hz, outside 1000 to 384000 Hz"},
        {"16-bit mono at 40 Hz", patchedWav(pcm16, 4, 40, 4),
         belowBound + "40 Hz, outside 1000 to 384000 Hz"},
        {"8-bit mono at 100 Hz", patchedWav(SF_FORMAT_PCM_U8, 4, 100, 4),
         belowBound + "100 Hz, outside 1000 to 384000 Hz"},
        {"a rate of 999 Hz", patchedWav(pcm16, 4, 999, 4),
         belowBound + "999 Hz, outside 1000 to 384000 Hz"},
        {"a rate of 384001 Hz", patchedWav(pcm16, 4, 384001, 4),
         belowBound + "384001 Hz, outside 1000 to 384000 Hz"},
        {"converted larger than 1 GiB", huge,
         "converted to 22050 Hz the sound would take 1052 MB, more than the limit of 1024 MB"},
    };
}

std::string libsndfileReason(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // With no handle to ask, a null argument yields the error of the failed open.
    if (file == nullptr) return sf_strerror(nullptr);
    sf_close(file);
    return "";
}
