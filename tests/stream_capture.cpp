#include "tests/stream_capture.h"

#include <SDL.h>

#include "sound/mixer_clock.h"

StreamCapture::StreamCapture() {
    interleaved.reserve(std::size_t(60) * 48000 * 2);  // a minute, before anything reallocates
    Mix_SetPostMix(keep, this);
}

StreamCapture::~StreamCapture() { stop(); }

void StreamCapture::stop() {
    if (!hooked) return;
    SDL_LockAudio();  // the hook is not running, nor will it
    Mix_SetPostMix(nullptr, nullptr);
    SDL_UnlockAudio();
    hooked = false;
}

void StreamCapture::keep(void* data, Uint8* stream, int bytes) {
    StreamCapture* capture = static_cast<StreamCapture*>(data);
    // The clock counts a buffer before the post-mix hook sees it: it ends at the frames mixed.
    if (capture->first < 0) capture->first = mixerClock().mixedFrames() - bytes / 4;
    const std::int16_t* samples = reinterpret_cast<const std::int16_t*>(stream);
    capture->interleaved.insert(capture->interleaved.end(), samples, samples + bytes / 2);
}

std::int16_t StreamCapture::at(std::int64_t frame, int side) const {
    if (first < 0 || frame < first || frame >= endFrame()) return 0;
    return interleaved[std::size_t(frame - first) * 2 + std::size_t(side)];
}

std::int64_t StreamCapture::nextSound(std::int64_t frame) const {
    if (frame < first) frame = first;
    for (; frame < endFrame(); ++frame)
        if (at(frame, 0) != 0 || at(frame, 1) != 0) return frame;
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
