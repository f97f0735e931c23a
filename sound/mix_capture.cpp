#include "sound/mix_capture.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <sndfile.h>

#include <atomic>
#include <string>
#include <vector>

#include "sound/mixer_settings.h"

namespace {

// The mix is handed to the file this many frames at a time: a write brings the header up to date
// too, which per buffer would cost as much as a third of the mixing. A program killed at once
// loses at most these frames; the file stays valid.
constexpr std::size_t kFramesPerWrite = 16 * kMixerBufferFrames;

SNDFILE* file = nullptr;  // written on the mixer's thread; opened and closed under the audio lock
std::vector<short> pending;  // frames not yet written, interleaved
int outputChannels = 2;
std::uint64_t frameLimit = 0;
CaptureDone onBuffer = nullptr;
std::atomic<bool> running{false};
std::atomic<std::uint64_t> framesWritten{0};
std::string writeError;  // the first failed write's reason; under the audio lock, like file

// A write that fell short (a full disk, a file size limit) ends the capture: what was written
// stays a valid file, and stopMixCapture reports the failure instead of a complete take.
void writePending() {
    if (pending.empty()) return;
    const sf_count_t frames = sf_count_t(pending.size()) / outputChannels;
    if (writeError.empty() && sf_writef_short(file, pending.data(), frames) != frames) {
        writeError = sf_strerror(file);
        running = false;
    }
    pending.clear();
}

void writeMixedBuffer(void*, Uint8* stream, int length) {
    if (!running) return;
    std::size_t frames = std::size_t(length) / sizeof(short) / std::size_t(outputChannels);
    const std::uint64_t written = framesWritten;
    if (frameLimit != 0 && written + frames > frameLimit)
        frames = std::size_t(frameLimit - written);
    const short* samples = reinterpret_cast<const short*>(stream);
    pending.insert(pending.end(), samples, samples + frames * std::size_t(outputChannels));
    framesWritten = written + frames;
    const bool full = frameLimit != 0 && framesWritten >= frameLimit;
    const bool done = onBuffer != nullptr && onBuffer(framesWritten);
    if (full || done || pending.size() >= kFramesPerWrite * std::size_t(outputChannels)) {
        writePending();
    }
    if (full || done) running = false;
}

}  // namespace

bool openMixCapture(const std::string& path, std::string* error) {
    stopMixCapture();
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    if (Mix_QuerySpec(&rate, &format, &channels) == 0) {
        *error = "the mixer is not open";
        return false;
    }
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* opened = sf_open(path.c_str(), SFM_WRITE, &info);
    if (opened == nullptr) {
        *error = sf_strerror(nullptr);
        return false;
    }
    sf_command(opened, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);

    SDL_LockAudio();
    file = opened;
    outputChannels = channels;
    framesWritten = 0;
    writeError.clear();
    pending.clear();
    pending.reserve((kFramesPerWrite + kMixerBufferFrames) * std::size_t(channels));
    SDL_UnlockAudio();
    return true;
}

void beginMixCapture(std::uint64_t maxFrames, CaptureDone done) {
    if (file == nullptr) return;
    SDL_LockAudio();
    frameLimit = maxFrames;
    onBuffer = done;
    running = true;
    Mix_SetPostMix(writeMixedBuffer, nullptr);
    SDL_UnlockAudio();
}

bool startMixCapture(const std::string& path, std::uint64_t maxFrames, CaptureDone done,
                     std::string* error) {
    if (!openMixCapture(path, error)) return false;
    beginMixCapture(maxFrames, done);
    return true;
}

bool mixCaptureRunning() { return running; }

std::uint64_t mixCaptureFrames() { return framesWritten; }

bool stopMixCapture(std::string* error) {
    if (file == nullptr) return true;
    SDL_LockAudio();
    Mix_SetPostMix(nullptr, nullptr);
    running = false;
    writePending();
    SNDFILE* closing = file;
    file = nullptr;
    std::string failure = writeError;
    SDL_UnlockAudio();
    if (sf_close(closing) != 0 && failure.empty()) failure = sf_strerror(nullptr);
    if (failure.empty()) return true;
    if (error != nullptr) *error = failure;
    return false;
}
