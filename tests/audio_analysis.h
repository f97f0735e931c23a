// Recording the real mix and measuring it. SDL's disk audio driver writes every mixed buffer to a
// file as raw signed 16-bit little-endian stereo frames (left sample first) at the mixer's rate;
// these helpers record to such a file, read it back and measure loudness per channel.
//
// Typical use: construct a DiskAudioRecording before openMixer, play, wait for the mixer with
// waitForMixedBuffers, closeMixer (which flushes the file), then readRawStereo and measure.
#pragma once

#include <SDL_mixer.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mixer/mixer_settings.h"

// Frames per second of every recording: the rate the program opens the mixer at.
constexpr int kRecordingRate = kDefaultMixerRate;
// The disk driver's delay between buffers that keeps a recording at the speed of a real device.
constexpr int kRecordingBufferMs = mixerBufferMicros(kRecordingRate) / 1000;

// Points SDL's audio at the disk driver writing to file, with delayMs between buffers so the
// recording runs at about the speed of a real device. The previous settings come back when this
// object is destroyed; audio must be closed again by then.
class DiskAudioRecording {
public:
    explicit DiskAudioRecording(const std::string& file, int delayMs = kRecordingBufferMs);
    ~DiskAudioRecording();
    DiskAudioRecording(const DiskAudioRecording&) = delete;
    DiskAudioRecording& operator=(const DiskAudioRecording&) = delete;

private:
    struct Saved {
        std::string name;
        bool wasSet;
        std::string value;
    };
    std::vector<Saved> saved;
};

// Waits until the open mixer has mixed count more buffers (counted by a post-mix hook, which it
// installs and removes again), or timeoutMs have passed; false on time-out.
bool waitForMixedBuffers(int count, int timeoutMs = 10000);

// Waits until no mixer channel is playing, or timeoutMs have passed; false on time-out.
bool waitForSilentChannels(int timeoutMs = 10000);

struct StereoRecording {
    std::vector<std::int16_t> left;
    std::vector<std::int16_t> right;

    std::size_t frames() const { return left.size(); }
};

// Every channel of a recording of any width, one vector of samples per output channel.
struct ChannelRecording {
    std::vector<std::vector<std::int16_t>> channels;

    std::size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// Captures the mixer's output after the mix (a post-mix hook), as it goes to the device whatever
// the driver then does with it, so it holds on any SDL library. Frames are kept from construction
// until stop, up to maxSeconds of them at the given rate, of as many channels as the open mixer
// has (stop answers the first two, stopAll every one); the hook is removed by stop or at
// destruction. When the mixer's clock runs (mixer/mixer_clock.h), each frame kept is known by
// its stream frame too, so a test can find a note on the very frame it was aimed at.
class MixCapture {
public:
    explicit MixCapture(int rate = kRecordingRate, int maxSeconds = 60);
    ~MixCapture();
    MixCapture(const MixCapture&) = delete;
    MixCapture& operator=(const MixCapture&) = delete;

    // Waits until count more buffers have been mixed, or timeoutMs have passed; false on time-out.
    bool waitForBuffers(int count, int timeoutMs = 10000);
    // Removes the hook and returns what was kept, which stays for the reads below.
    StereoRecording stop();
    ChannelRecording stopAll();

    // After stop, by stream frame: the first frame kept (-1 when none was), the frame after the
    // last, the sample of side (0 left, 1 right) at frame (0 outside what was kept), and the first
    // frame from frame on where either side sounds (-1 when none does).
    std::int64_t firstFrame() const { return first; }
    std::int64_t endFrame() const {
        return first + std::int64_t(interleaved.size() / std::size_t(width));
    }
    std::int16_t at(std::int64_t frame, int side) const;
    std::int64_t nextSound(std::int64_t frame) const;

private:
    static void keep(void* capture, Uint8* stream, int bytes);

    std::atomic<int> buffers{0};
    int width;  // samples per frame
    std::vector<std::int16_t> interleaved;
    std::size_t limit;
    std::int64_t first = -1;
    bool hooked = true;
};

// Waits until the mixer's clock has counted frame as mixed, polling; false after timeoutMs.
bool waitForStreamFrame(std::int64_t frame, int timeoutMs = 20000);

// Records what the mixer makes of one chunk played once at angle 0, distance 0 (where the mixer
// leaves samples untouched): from before the start until two buffers after the channel fell
// silent. The mixer must be open at rate.
StereoRecording captureChunk(Mix_Chunk* chunk, int rate = kRecordingRate);

// Reads a sound file (a WAV file the program wrote) of any width through libsndfile, with its
// channel map (libsndfile's SF_CHANNEL_MAP_ codes, empty when the file has none) in *map when
// given. False when it cannot be read.
bool readChannelsFile(const std::string& path, ChannelRecording* recording,
                      std::vector<int>* map = nullptr);

// Reads a raw recording; a trailing partial frame is ignored. False when the file cannot be read.
bool readRawStereo(const std::string& path, StereoRecording* recording);

// Reads a stereo sound file (a WAV file the program wrote) through libsndfile, with its rate in
// *rate when given. False when it cannot be read or is not stereo.
bool readStereoFile(const std::string& path, StereoRecording* recording, int* rate = nullptr);

// The frames at which a sound starts: a frame above threshold on either side after at least
// quietFrames frames at or under it (or at the start).
std::vector<std::size_t> onsetFrames(const StereoRecording& recording, std::size_t quietFrames,
                                     int threshold = 0);

// True when part, from its first frame to its last, stands in whole in recording at a frame that
// is a multiple of step.
bool containsRun(const StereoRecording& recording, const StereoRecording& part, std::size_t step);

// The first frame in which either channel's magnitude exceeds threshold; frames() when none does.
std::size_t firstNonSilentFrame(const StereoRecording& recording, int threshold = 0);
// The first frame from begin on in which channel's magnitude exceeds threshold; its size when none.
std::size_t firstNonSilentSample(const std::vector<std::int16_t>& channel, int threshold = 0,
                                 std::size_t begin = 0);

// Root mean square and largest magnitude of channel over [begin, end), end clamped to its size,
// as the measuring library reckons them; 0 for an empty range.
double rms(const std::vector<std::int16_t>& channel, std::size_t begin, std::size_t end);
int peak(const std::vector<std::int16_t>& channel, std::size_t begin, std::size_t end);

// The last frame of channel in which its magnitude exceeds threshold, plus one;
// 0 when none does.
std::size_t endOfSound(const std::vector<std::int16_t>& channel, int threshold = 0);

// The frequency of the tone in channel over [begin, end) at rate, from its rising zero crossings
// (interpolated between samples); 0 when fewer than two are found.
double toneFrequency(const std::vector<std::int16_t>& channel, std::size_t begin, std::size_t end,
                     int rate);

// The number of frames in ms milliseconds of a recording.
std::size_t framesIn(int ms);
