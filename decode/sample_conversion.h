// Converting a sound file into the samples the mixer plays: signed 16-bit in the machine's byte
// order, interleaved, at the rate and channel count of the open mixer.
//
// A file already at the mixer's rate whose samples fit 16 bits is copied, its channels mapped
// (mono sounds equally on both sides), so its samples reach the mixer untouched. Any other file
// is read as floats, mixed down to two channels if it has more (each side divided by the weight
// it gathers, so the mix-down never clips), resampled with libsoxr at its very high quality on
// one thread, and brought to 16 bits with a dither of fixed seed: converting a file twice gives
// the same samples.
//
// A mixer of more than two channels places every sound on its speakers itself: its frames hold a
// sound's one or two channels at fixed samples (MixerFormat), a file of more than two channels
// mixed down to one, and silence in the rest.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SoundFile;

// The sample rates a sound file may have, in Hz.
constexpr int kMinSoundRate = 1000;
constexpr int kMaxSoundRate = 384000;
// The most converted samples one sound may take, in bytes: 1 GiB, three hours and twenty minutes
// of stereo at 22050 Hz, an hour and a half at 48000 Hz.
constexpr std::uint64_t kMaxConvertedBytes = std::uint64_t(1) << 30;

// The open mixer's rate in Hz and its channels: 1 or 2, the sides a sound's channels are mapped
// onto, or more, samples per frame of which a mono sound (and one mixed down to one channel) takes
// monoSlot and a stereo sound stereoSlot and the one after.
struct MixerFormat {
    int rate;
    int channels;
    int monoSlot = 0;
    int stereoSlot = 0;
};

// Converts the whole of *file for mixer into *samples. False, with the reason in *error, when the
// file's rate lies outside the bounds above or its converted samples would take more than
// kMaxConvertedBytes. A file whose data ends early or turns undecodable gives what came before.
// The converted samples follow leadSamples zero samples, which count towards no limit. When
// *cancelled turns true the conversion stops at its next block and fails with kCancelledReason.
bool convertSound(SoundFile* file, const MixerFormat& mixer, std::vector<std::int16_t>* samples,
                  std::string* error, std::size_t leadSamples = 0,
                  const std::atomic<bool>* cancelled = nullptr);

// Opens path with libsndfile and converts it; false with libsndfile's or convertSound's reason.
bool loadSoundSamples(const std::string& path, const MixerFormat& mixer,
                      std::vector<std::int16_t>* samples, std::string* error,
                      std::size_t leadSamples = 0, const std::atomic<bool>* cancelled = nullptr);

// The reason of a conversion stopped by its caller.
extern const char* const kCancelledReason;
