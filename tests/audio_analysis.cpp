/*
 * Records what the mixer plays and measures the recordings for tests. A MixCapture hangs on
 * SDL_mixer's post-mix hook: the audio thread appends each buffer's samples while the test's
 * thread polls a buffer count, and stopping takes the hook away before the samples are split by
 * channel. There is one such hook, so a capture made while another records, as waitForMixedBuffers
 * makes, takes its place. The remaining functions read recordings from files and look for onsets,
 * ends, levels and tone in plain sample vectors.
 */
#include "tests/audio_analysis.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "measure/sample_levels.h"
#include "mixer/audio_device.h"
#include "mixer/mixer_clock.h"

namespace {

void setOrUnset(const std::string& name, bool set, const std::string& value) {
    if (set) {
        setenv(name.c_str(), value.c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}

}  // namespace

// SDL reads these variables when its audio starts and opens, so the object has to be made before
// that.
DiskAudioRecording::DiskAudioRecording(const std::string& file, int delayMs) {
    const std::string settings[][2] = {{"SDL_AUDIODRIVER", "disk"},
                                       {"SDL_DISKAUDIOFILE", file},
                                       {"SDL_DISKAUDIODELAY", std::to_string(delayMs)}};
    for (const auto& setting : settings) {
        const char* previous = getenv(setting[0].c_str());
        // wasSet keeps an unset variable apart from an empty one, so that the destructor unsets
        // the first and restores the second.
        saved.push_back(Saved{setting[0], previous != nullptr, previous ? previous : ""});
        setOrUnset(setting[0], true, setting[1]);
    }
}

DiskAudioRecording::~DiskAudioRecording() {
    for (const Saved& setting : saved) setOrUnset(setting.name, setting.wasSet, setting.value);
}

bool waitForMixedBuffers(int count, int timeoutMs) {
    MixCapture counting(kRecordingRate, 0);  // keeps no frame, counts the buffers
    return counting.waitForBuffers(count, timeoutMs);
}

bool waitForSilentChannels(int timeoutMs) {
    const Uint32 start = SDL_GetTicks();
    while (playingChannels() != 0) {
        // The unsigned difference stays right when the tick counter wraps round.
        if (SDL_GetTicks() - start >= Uint32(timeoutMs)) return false;
        SDL_Delay(2);
    }
    return true;
}

namespace {

// With no device open the query returns 0 and stereo is assumed, so width is never the 0 that
// later code would divide by.
int openedChannels() {
    int channels = 0;
    return Mix_QuerySpec(nullptr, nullptr, &channels) != 0 && channels > 0 ? channels : 2;
}

}  // namespace

// limit counts samples, not frames: 10 seconds of stereo at 44100 are 882000.
MixCapture::MixCapture(int rate, int maxSeconds)
    : width(openedChannels()),
      limit(std::size_t(rate) * std::size_t(maxSeconds) * std::size_t(width)) {
    // Reserved before the hook is set: the audio thread may call keep at once, and up to limit its
    // appends then never reallocate.
    interleaved.reserve(limit);
    Mix_SetPostMix(keep, this);
}

MixCapture::~MixCapture() {
    // After stop the hook may already belong to a later capture, so it is cleared only while this
    // one still holds it.
    if (hooked) Mix_SetPostMix(nullptr, nullptr);
}

void MixCapture::keep(void* capture, Uint8* stream, int bytes) {
    // first is the stream frame of the first sample kept, set by the first buffer alone. A stereo
    // buffer of 4096 bytes holds 1024 frames, so with 5120 frames mixed it began at 4096.
    MixCapture* self = static_cast<MixCapture*>(capture);
    // The clock counts a buffer before the post-mix hook sees it: it ends at the frames mixed.
    if (self->first < 0) self->first = mixerClock().mixedFrames() - bytes / (2 * self->width);
    const std::int16_t* samples = reinterpret_cast<const std::int16_t*>(stream);
    const std::size_t count = std::size_t(bytes) / sizeof(std::int16_t);
    for (std::size_t i = 0; i < count && self->interleaved.size() < self->limit; ++i)
        self->interleaved.push_back(samples[i]);
    // Counted after its samples are stored, and also when limit kept none of them, so waiting
    // still works on a full capture.
    ++self->buffers;
}

// Counts from the buffers seen at the call. The first to arrive may have been in the making
// already, so only a count of 2 ensures one mixed wholly afterwards.
bool MixCapture::waitForBuffers(int count, int timeoutMs) {
    const int target = buffers + count;
    const Uint32 start = SDL_GetTicks();
    while (buffers < target) {
        if (SDL_GetTicks() - start >= Uint32(timeoutMs)) return false;
        SDL_Delay(1);
    }
    return true;
}

StereoRecording MixCapture::stop() {
    // The mixer takes its lock to swap the hook, so no buffer is being kept once this returns.
    Mix_SetPostMix(nullptr, nullptr);
    hooked = false;
    StereoRecording recording;
    const std::size_t step = std::size_t(width);
    // Takes the first two channels of each frame, whatever the width; a mono mix gives an empty
    // recording, and an incomplete last frame is dropped.
    for (std::size_t i = 0; i + step <= interleaved.size() && step >= 2; i += step) {
        recording.left.push_back(interleaved[i]);
        recording.right.push_back(interleaved[i + 1]);
    }
    return recording;
}

ChannelRecording MixCapture::stopAll() {
    // Called to take the hook away; its stereo copy is dropped, and interleaved still holds every
    // channel.
    stop();
    ChannelRecording recording;
    recording.channels.resize(std::size_t(width));
    for (std::size_t i = 0; i < interleaved.size(); ++i)
        recording.channels[i % std::size_t(width)].push_back(interleaved[i]);
    return recording;
}

// frame is a position in the mixer's stream, not an index, and anything outside the capture reads
// as silence. With first 4096 and two channels, frame 4100 on side 1 is sample 4 * 2 + 1 = 9.
std::int16_t MixCapture::at(std::int64_t frame, int side) const {
    if (first < 0 || frame < first || frame >= endFrame()) return 0;
    return interleaved[std::size_t(frame - first) * std::size_t(width) + std::size_t(side)];
}

std::int64_t MixCapture::nextSound(std::int64_t frame) const {
    if (frame < first) frame = first;
    for (; frame < endFrame(); ++frame)
        for (int side = 0; side < width; ++side)
            if (at(frame, side) != 0) return frame;
    return -1;
}

bool waitForStreamFrame(std::int64_t frame, int timeoutMs) {
    const Uint32 start = SDL_GetTicks();
    while (mixerClock().mixedFrames() < frame) {
        if (SDL_GetTicks() - start > Uint32(timeoutMs)) return false;
        SDL_Delay(1);
    }
    return true;
}

StereoRecording captureChunk(Mix_Chunk* chunk, int rate) {
    MixCapture capture(rate);
    SDL_LockAudio();  // started and positioned before a buffer is mixed
    // Plays on any free channel, without repeats or time limit; -1 means none was free, and
    // positioning is then skipped.
    const int channel = Mix_PlayChannelTimed(-1, chunk, 0, -1);
    const bool positioned = channel != -1 && Mix_SetPosition(channel, 0, 0) != 0;
    SDL_UnlockAudio();
    EXPECT_TRUE(positioned) << Mix_GetError();
    // Waits for all channels, so another sound still playing prolongs the capture. A failed
    // expectation does not stop the function: it returns what was kept.
    EXPECT_TRUE(waitForSilentChannels(60000));
    // The buffer that mixed the end is kept before the next one is mixed.
    EXPECT_TRUE(capture.waitForBuffers(2));
    return capture.stop();
}

bool readRawStereo(const std::string& path, StereoRecording* recording) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    recording->left.clear();
    recording->right.clear();
    // A frame is four bytes, left then right, low byte first: 0x34 0x12 reads as 0x1234. Ten bytes
    // give two frames, and the odd rest is ignored.
    const std::size_t frames = bytes.size() / 4;
    for (std::size_t i = 0; i < frames; ++i) {
        const unsigned char* frame = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * i;
        recording->left.push_back(static_cast<std::int16_t>(frame[0] | (frame[1] << 8)));
        recording->right.push_back(static_cast<std::int16_t>(frame[2] | (frame[3] << 8)));
    }
    return true;
}

// Returns the channel's size when nothing exceeds threshold, which lets callers take the least
// over several channels without a special case.
std::size_t firstNonSilentSample(const std::vector<std::int16_t>& channel, int threshold,
                                 std::size_t begin) {
    for (std::size_t i = begin; i < channel.size(); ++i)
        if (std::abs(int(channel[i])) > threshold) return i;
    return channel.size();
}

std::size_t firstNonSilentFrame(const StereoRecording& recording, int threshold) {
    const std::size_t left = firstNonSilentSample(recording.left, threshold);
    const std::size_t right = firstNonSilentSample(recording.right, threshold);
    return left < right ? left : right;
}

namespace {

SampleLevels levelsOf(const std::vector<std::int16_t>& channel, std::size_t begin,
                      std::size_t end) {
    // An end past the channel is cut back, and a range that is then empty adds no samples.
    if (end > channel.size()) end = channel.size();
    SampleLevels levels;
    if (begin < end) levels.add(channel.data() + begin, end - begin);
    return levels;
}

}  // namespace

double rms(const std::vector<std::int16_t>& channel, std::size_t begin, std::size_t end) {
    return levelsOf(channel, begin, end).rms();
}

int peak(const std::vector<std::int16_t>& channel, std::size_t begin, std::size_t end) {
    return levelsOf(channel, begin, end).peak();
}

bool readStereoFile(const std::string& path, StereoRecording* recording, int* rate) {
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return false;
    std::vector<std::int16_t> samples(std::size_t(info.frames) * 2);
    // The channel count is checked first because samples has room for two per frame: reading a
    // wider file would run past it. A short read also fails, leaving recording and rate untouched.
    const bool read =
        info.channels == 2 && sf_readf_short(file, samples.data(), info.frames) == info.frames;
    sf_close(file);
    if (!read) return false;
    recording->left.resize(std::size_t(info.frames));
    recording->right.resize(std::size_t(info.frames));
    for (std::size_t i = 0; i < std::size_t(info.frames); ++i) {
        recording->left[i] = samples[2 * i];
        recording->right[i] = samples[2 * i + 1];
    }
    if (rate != nullptr) *rate = info.samplerate;
    return true;
}

bool readChannelsFile(const std::string& path, ChannelRecording* recording, std::vector<int>* map) {
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return false;
    const std::size_t width = std::size_t(info.channels);
    std::vector<std::int16_t> samples(std::size_t(info.frames) * width);
    const bool read = sf_readf_short(file, samples.data(), info.frames) == info.frames;
    // Asked for while the file is still open. A file without a channel map leaves map empty, and
    // map is changed even if the samples then prove unreadable.
    if (map != nullptr) {
        map->assign(width, 0);
        if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map->data(), int(width * sizeof(int))) !=
            SF_TRUE)
            map->clear();
    }
    sf_close(file);
    if (!read) return false;
    // Sample i belongs to channel i % width at frame i / width: with six channels, sample 8 is
    // channel 2 of frame 1.
    recording->channels.assign(width, std::vector<std::int16_t>(std::size_t(info.frames)));
    for (std::size_t i = 0; i < samples.size(); ++i)
        recording->channels[i % width][i / width] = samples[i];
    return true;
}

// An onset is a loud frame after at least quietFrames quiet ones. With quietFrames 3 and loud
// frames 0, 1, 5 and 7, the onsets are 0 and 5: only one quiet frame precedes 7.
std::vector<std::size_t> onsetFrames(const StereoRecording& recording, std::size_t quietFrames,
                                     int threshold) {
    std::vector<std::size_t> onsets;
    std::size_t quiet = quietFrames;  // the start counts as quiet
    for (std::size_t i = 0; i < recording.frames(); ++i) {
        const bool loud = std::abs(int(recording.left[i])) > threshold ||
                          std::abs(int(recording.right[i])) > threshold;
        if (!loud) {
            ++quiet;
            continue;
        }
        if (quiet >= quietFrames) onsets.push_back(i);
        quiet = 0;
    }
    return onsets;
}

// Matches sample for sample, trying only starts that are multiples of step, which must be above 0
// for the search to advance. A part longer than the recording is never found; an empty one is
// found at once.
bool containsRun(const StereoRecording& recording, const StereoRecording& part, std::size_t step) {
    for (std::size_t start = 0; start + part.frames() <= recording.frames(); start += step) {
        if (std::equal(part.left.begin(), part.left.end(), recording.left.begin() + start) &&
            std::equal(part.right.begin(), part.right.end(), recording.right.begin() + start)) {
            return true;
        }
    }
    return false;
}

// Returns one past the last sample above threshold, so the result serves as an exclusive end; 0
// means silence throughout.
std::size_t endOfSound(const std::vector<std::int16_t>& channel, int threshold) {
    for (std::size_t i = channel.size(); i > 0; --i)
        if (std::abs(int(channel[i - 1])) > threshold) return i;
    return 0;
}

double toneFrequency(const std::vector<std::int16_t>& channel, std::size_t begin, std::size_t end,
                     int rate) {
    if (end > channel.size()) end = channel.size();
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = begin + 1; i < end; ++i) {
        const double before = channel[i - 1], now = channel[i];
        if (before < 0 && now >= 0) {
            // Places the upward crossing between two samples by a straight line: -100 at 10
            // followed by 300 at 11 crosses at 10.25. The divisor cannot be 0, as before is
            // negative and now is not.
            const double at = double(i - 1) + before / (before - now);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    // Crossings bound one period fewer than their number: 11 of them across 1000 samples at 44100
    // give 10 * 44100 / 1000 = 441 Hz.
    return (crossings - 1) * double(rate) / (last - first);
}

// Multiplies before dividing, so that only the final result is rounded down: at 44100, 5 ms would
// be 220 frames.
std::size_t framesIn(int ms) { return std::size_t(kRecordingRate) * std::size_t(ms) / 1000; }
