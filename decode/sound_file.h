// SoundFile: one sound file opened for reading with libsndfile, which decodes every common form
// (WAV in its PCM, float and ADPCM forms, AIFF and AIFF-C, FLAC, Ogg Vorbis, Opus, MP3, VOC, 8SVX
// and more) into interleaved frames. Reading is sequential; the file is closed with the object.
// Opened once: open is called at most once on an object. Objects on different threads are
// independent; one object is used by one thread at a time.
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

// Where one channel of a file is meant to sound, for mixing more channels down to two.
enum class ChannelSide { kLeft, kRight, kBoth };

class SoundFile {
public:
    SoundFile() = default;
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    // Opens path; false with libsndfile's reason in *error when it is no sound file it reads.
    bool open(const std::string& path, std::string* error);

    int rate() const { return info.samplerate; }
    int channels() const { return info.channels; }
    // The frames the file holds, as far as its header and length tell (a data block claiming
    // more than the file holds counts what is there).
    sf_count_t frames() const { return info.frames; }
    // True when every sample fits 16 bits exactly, so reading 16-bit samples loses nothing: PCM
    // of up to 16 bits, u-law and A-law, and the ADPCM forms that decode to 16 bits.
    bool fitsSixteenBits() const;
    // The side each channel belongs on: from the file's channel map where it has one, otherwise
    // the usual WAV order (front left, front right, centre, low frequencies, back left, back
    // right, ...).
    std::vector<ChannelSide> channelSides() const;

    // Read up to count frames into buffer (count * channels() samples); the frames read, 0 at the
    // end of the file or on a decoding error. Floats span -1 to 1; 16-bit samples are exact.
    sf_count_t readFrames(short* buffer, sf_count_t count);
    sf_count_t readFrames(float* buffer, sf_count_t count);

private:
    SNDFILE* file = nullptr;  // owns the descriptor it reads
    SF_INFO info{};
};
