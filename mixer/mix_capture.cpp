#include "mixer/mix_capture.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mixer/capture_format.h"
#include "mixer/main_thread_wake.h"
#include "mixer/mixer_clock.h"
#include "mixer/mixer_settings.h"
#include "mixer/pipe_output.h"
#include "mixer/scene_events.h"
#include "soundfiles/sndfile_open.h"

namespace {

// The ring's thread is woken once this many frames wait, and hands them to the file in one write:
// a write brings the header up to date too, which per buffer would cost as much as a third of the
// mixing. A program killed at once loses at most the frames not yet written; the file stays valid.
constexpr std::uint64_t kFramesPerWrite = 16 * kMixerBufferFrames;
// How far the disk may fall behind the mix before a capture that keeps time gives up.
constexpr std::uint64_t kRingSeconds = 8;
// A pipe's reader gets the mix a couple of buffers at a time, and what it has not taken a second
// after it was mixed is dropped: every frame held back would be heard that much later.
constexpr std::uint64_t kFramesPerPipeWrite = 2 * kMixerBufferFrames;
constexpr std::uint64_t kPipeRingSeconds = 1;
// A WAV file counts its bytes in 32 bits: the samples it can hold, leaving room for its header.
// Past them its header would wrap and say a long take was short, so the take stops there.
constexpr std::uint64_t kWavSampleBytes = 0xFFFFFFFFull - 1024;

// Opened and closed on the main thread, written by the ring's thread alone in between: a file
// written through libsndfile, or a named pipe.
SNDFILE* file = nullptr;
DescriptorOutput output;
std::unique_ptr<PipeOutput> pipeOutput;
bool readerOnly = false;  // a capture without a file, for its second reader alone
CaptureRing::Sink reader = nullptr;
void* readerContext = nullptr;
std::string writeError;  // the first failed write's reason, the ring's thread's until it ends
int outputChannels = 2;
int outputRate = 0;
std::unique_ptr<CaptureRing> ring;  // while a capture runs
std::uint64_t frameLimit = 0;
std::uint64_t fileFrames = 0;  // what the file can hold
std::atomic<bool> fileFull{false};
CaptureDone onBuffer = nullptr;
std::atomic<bool> running{false};
std::atomic<std::uint64_t> framesCaptured{0};

// The file (none for a capture that only its reader takes), then the second reader.
bool writeToFile(void*, const short* frames, std::uint64_t count) {
    if (file != nullptr && sf_writef_short(file, frames, sf_count_t(count)) != sf_count_t(count)) {
        writeError = writeFailureReason(output, file);
        return false;
    }
    return reader == nullptr || reader(readerContext, frames, count);
}

bool writeToPipe(void*, const short* frames, std::uint64_t count) {
    PipeOutput::write(pipeOutput.get(), frames, count);
    pipeOutput->noteFramesDropped(ring->framesDropped());
    return true;
}

// The mixer's thread, after each buffer: the buffer goes into the ring. A write that fell short
// (a full disk, a file size limit), a disk that fell behind or a file at its 4 GB ends the
// capture: what was written stays a valid file, and stopMixCapture reports the failure instead of
// a complete take.
void captureMixedBuffer(void*, Uint8* stream, int length) {
    if (!running) return;
    std::uint64_t frames = std::uint64_t(length) / sizeof(short) / std::uint64_t(outputChannels);
    const std::uint64_t captured = framesCaptured;
    if (frameLimit != 0 && captured + frames > frameLimit) frames = frameLimit - captured;
    frames = std::min(frames, fileFrames - captured);
    if (!ring->put(reinterpret_cast<const short*>(stream), frames)) {
        running = false;
        wakeMainThread();  // to say so while the scene plays on
        return;
    }
    framesCaptured = captured + frames;
    if (captured == 0 && sceneEventsWanted()) {
        // The clock counted this buffer already (an effect on the whole mix runs before the
        // post-mix): the file's first frame is the buffer's first.
        SceneEvent first;
        first.kind = SceneEventKind::kCaptureStart;
        first.frame = mixerClock().mixedFrames() -
                      std::int64_t(length) / std::int64_t(sizeof(short) * outputChannels);
        recordMixerEvent(first);
    }
    const bool full = frameLimit != 0 && captured + frames >= frameLimit;
    const bool done = onBuffer != nullptr && onBuffer(captured + frames);
    if (full || done) running = false;
    if (!full && !done && captured + frames >= fileFrames) {
        fileFull = true;
        running = false;
        wakeMainThread();
    }
}

// Four and six channels go to the device in the WAV convention's order (speaker_layout.h), and
// the file says so with a channel mask, which only the extensible form of WAV holds; two channels
// stay plain WAV. Empty for a count without a mask.
std::vector<int> wavChannelMap(int channels) {
    if (channels == 4) {
        return {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_REAR_LEFT,
                SF_CHANNEL_MAP_REAR_RIGHT};
    }
    if (channels == 6) {
        return {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT,     SF_CHANNEL_MAP_CENTER,
                SF_CHANNEL_MAP_LFE,  SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT};
    }
    return {};
}

// How long a full file plays, as "13 h 31 min".
std::string fullFileLength() {
    const std::uint64_t minutes = fileFrames / std::uint64_t(outputRate) / 60;
    return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

// Starts the writer's thread and its ring for the file or pipe just opened.
bool startWriter(CapturePace pace, std::string* error) {
    if (pipeOutput != nullptr) {
        const std::uint64_t ringFrames =
            std::max(kPipeRingSeconds * std::uint64_t(outputRate), 2 * kFramesPerPipeWrite);
        ring = std::make_unique<CaptureRing>(outputChannels, ringFrames, kFramesPerPipeWrite,
                                             CapturePace::kDropWhenBehind, writeToPipe, nullptr);
    } else {
        const std::uint64_t ringFrames =
            std::max(kRingSeconds * std::uint64_t(outputRate), 2 * kFramesPerWrite);
        ring = std::make_unique<CaptureRing>(outputChannels, ringFrames, kFramesPerWrite, pace,
                                             writeToFile, nullptr);
    }
    if (ring->startFailure().empty()) return true;
    *error = "its writer's thread cannot start: " + ring->startFailure();
    stopMixCapture();
    return false;
}

// Opens path for the capture, a named pipe or a file; false with *error set when it cannot be
// written.
bool openOutput(const std::string& path, std::string* error) {
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    if (Mix_QuerySpec(&rate, &format, &channels) == 0) {
        *error = "the mixer is not open";
        return false;
    }
    outputChannels = channels;
    outputRate = rate;
    fileFull = false;
    framesCaptured = 0;
    writeError.clear();
    fileFrames = ~std::uint64_t{0};
    if (path.empty()) {
        readerOnly = true;
        return true;
    }
    if (isNamedPipe(path)) {
        pipeOutput = std::make_unique<PipeOutput>(path, channels, rate);
        return true;
    }
    const CaptureFormat* fileFormat = captureFormatOf(path);
    if (fileFormat == nullptr) {
        *error = "the file's name must end in " + captureExtensions();
        return false;
    }
    // A file size limit then fails a write with its reason, as a full disk does, instead of
    // killing the program before its shutdown.
    std::signal(SIGXFSZ, SIG_IGN);
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = fileFormat->sndfileFormat;
    // A WAV file of more than two channels names the speaker of each in its extensible form.
    std::vector<int> map = wavChannelMap(channels);
    if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV) map.clear();
    if (!map.empty()) info.format = SF_FORMAT_WAVEX | (info.format & SF_FORMAT_SUBMASK);
    // Opened by the system, not by libsndfile, which refuses paths of more than about a thousand
    // bytes; without blocking, in case the path became a pipe meanwhile.
    output = DescriptorOutput{};
    output.descriptor =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (output.descriptor == -1) {
        *error = std::strerror(errno);
        return false;
    }
    fcntl(output.descriptor, F_SETFL, fcntl(output.descriptor, F_GETFL) & ~O_NONBLOCK);
    SNDFILE* opened = openSoundFileToWrite(&output, &info, error);
    if (opened == nullptr) {
        ::close(output.descriptor);
        output.descriptor = -1;
        return false;
    }
    if (!map.empty())
        sf_command(opened, SFC_SET_CHANNEL_MAP_INFO, map.data(), int(map.size() * sizeof(int)));
    sf_command(opened, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    file = opened;
    if (fileFormat->limitedTo4Gb) {
        fileFrames = kWavSampleBytes / (sizeof(short) * std::uint64_t(channels));
    }
    return true;
}

}  // namespace

void setMixCaptureReader(CaptureRing::Sink sink, void* context) {
    reader = sink;
    readerContext = context;
}

CaptureOpened openMixCapture(const std::string& path, CapturePace pace, std::string* error) {
    stopMixCapture();
    if (!openOutput(path, error)) return CaptureOpened::kCannotWrite;
    return startWriter(pace, error) ? CaptureOpened::kOpen : CaptureOpened::kNoWriter;
}

void beginMixCapture(std::uint64_t maxFrames, CaptureDone done) {
    if (ring == nullptr) return;
    SDL_LockAudio();
    frameLimit = maxFrames;
    onBuffer = done;
    running = true;
    Mix_SetPostMix(captureMixedBuffer, nullptr);
    SDL_UnlockAudio();
}

bool startMixCapture(const std::string& path, std::uint64_t maxFrames, CaptureDone done,
                     std::string* error) {
    if (openMixCapture(path, CapturePace::kKeepTime, error) != CaptureOpened::kOpen) return false;
    beginMixCapture(maxFrames, done);
    return true;
}

bool mixCaptureIsPipe() { return pipeOutput != nullptr; }

std::vector<std::string> takeMixCaptureNews() {
    return pipeOutput != nullptr ? pipeOutput->takeNews() : std::vector<std::string>{};
}

bool mixCaptureRunning() { return running; }

std::uint64_t mixCaptureFrames() { return framesCaptured; }

bool stopMixCapture(std::string* error) {
    if (file == nullptr && pipeOutput == nullptr && !readerOnly) return true;
    SDL_LockAudio();
    Mix_SetPostMix(nullptr, nullptr);
    running = false;
    SDL_UnlockAudio();
    if (pipeOutput != nullptr) {
        pipeOutput->stop();                   // a reader that stopped reading holds up no shutdown
        if (ring != nullptr) ring->finish();  // first: its last writes ask it what it dropped
        ring.reset();
        pipeOutput.reset();
        return true;
    }
    std::string failure;
    if (ring != nullptr) {
        ring->finish();  // what the ring holds goes to the file first
        failure = writeError;
        if (failure.empty() && ring->fellBehind()) {
            failure = "the disk fell " + std::to_string(kRingSeconds) +
                      " s behind the mix, so the recording stopped there";
        }
        if (failure.empty() && fileFull) {
            failure = "a WAV file holds 4 GB, " + fullFileLength() + " at " +
                      std::to_string(outputRate) + " Hz, so the take stopped there";
        }
        ring.reset();
    }
    if (readerOnly) {
        readerOnly = false;
        if (failure.empty()) return true;
        if (error != nullptr) *error = failure;
        return false;
    }
    SNDFILE* closing = file;
    file = nullptr;
    const int closed = sf_close(closing);
    if (closed != 0 && failure.empty()) failure = writeFailureReason(output, nullptr, closed);
    if (::close(output.descriptor) != 0 && failure.empty()) failure = std::strerror(errno);
    output.descriptor = -1;
    if (failure.empty()) return true;
    if (error != nullptr) *error = failure;
    return false;
}
