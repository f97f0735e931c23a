// Recording the real mix and measuring it. SDL's disk audio driver writes every mixed buffer to a
// file as raw signed 16-bit little-endian stereo frames (left sample first) at the mixer's rate;
// these helpers record to such a file, read it back and measure loudness per channel.
//
// Typical use: construct a DiskAudioRecording before openMixer, play, wait for the mixer with
// waitForMixedBuffers, closeMixer (which flushes the file), then readRawStereo and measure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/mixer_settings.h"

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

// Reads a raw recording; a trailing partial frame is ignored. False when the file cannot be read.
bool readRawStereo(const std::string& path, StereoRecording* recording);

// The first frame in which either channel's magnitude exceeds threshold; frames() when none does.
std::size_t firstNonSilentFrame(const StereoRecording& recording, int threshold = 0);
// The first frame from begin on in which channel's magnitude exceeds threshold; its size when none.
std::size_t firstNonSilentSample(const std::vector<std::int16_t>& channel, int threshold = 0,
                                 std::size_t begin = 0);

// Root mean square and largest magnitude of channel over [begin, end), end clamped to its size;
// 0 for an empty range.
double rms(const std::vector<std::int16_t>& channel, std::size_t begin, std::size_t end);
int peak(const std::vector<std::int16_t>& channel, std::size_t begin, std::size_t end);

// The number of frames in ms milliseconds of a recording.
std::size_t framesIn(int ms);
