#include "sound/mix_capture.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <sndfile.h>

#include <atomic>

namespace {

SNDFILE* file = nullptr;  // written on the mixer's thread; opened and closed under the audio lock
int outputChannels = 2;
std::uint64_t frameLimit = 0;
CaptureDone onBuffer = nullptr;
std::atomic<bool> running{false};
std::atomic<std::uint64_t> framesWritten{0};

void writeMixedBuffer(void*, Uint8* stream, int length) {
    if (!running) return;
    sf_count_t frames = length / int(sizeof(short)) / outputChannels;
    const std::uint64_t written = framesWritten;
    if (frameLimit != 0 && written + std::uint64_t(frames) > frameLimit) {
        frames = sf_count_t(frameLimit - written);
    }
    sf_writef_short(file, reinterpret_cast<short*>(stream), frames);
    framesWritten = written + std::uint64_t(frames);
    const bool full = frameLimit != 0 && framesWritten >= frameLimit;
    const bool done = onBuffer != nullptr && onBuffer(framesWritten);
    if (full || done) running = false;
}

}  // namespace

bool startMixCapture(const std::string& path, std::uint64_t maxFrames, CaptureDone done,
                     std::string* error) {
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
    frameLimit = maxFrames;
    onBuffer = done;
    framesWritten = 0;
    running = true;
    Mix_SetPostMix(writeMixedBuffer, nullptr);
    SDL_UnlockAudio();
    return true;
}

bool mixCaptureRunning() { return running; }

std::uint64_t mixCaptureFrames() { return framesWritten; }

void stopMixCapture() {
    if (file == nullptr) return;
    SDL_LockAudio();
    Mix_SetPostMix(nullptr, nullptr);
    running = false;
    SNDFILE* closing = file;
    file = nullptr;
    SDL_UnlockAudio();
    sf_close(closing);
}
