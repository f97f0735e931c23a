// Captures the mixer's output after the mix (a post-mix hook), with the stream frame of each
// sample as the mixer's clock counts it (sound/mixer_clock.h), so a test can find a note on the
// very frame it was aimed at. Holds on any SDL library, since it never looks at what a driver
// writes. One capture at a time; the mixer and its clock must have been started.
#pragma once

#include <SDL_mixer.h>

#include <cstdint>
#include <vector>

class StreamCapture {
public:
    StreamCapture();
    ~StreamCapture();  // stops, when stop has not
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    // Removes the hook; what was captured stays.
    void stop();

    // The stream frame of the first frame captured; -1 before the first buffer.
    std::int64_t firstFrame() const { return first; }
    // The sample of side (0 left, 1 right) at stream frame frame; 0 outside what was captured.
    std::int16_t at(std::int64_t frame, int side) const;
    // The first frame from frame on where either side is not silent; -1 when none is.
    std::int64_t nextSound(std::int64_t frame) const;
    std::int64_t endFrame() const { return first + std::int64_t(interleaved.size() / 2); }

private:
    static void keep(void* capture, Uint8* stream, int bytes);

    bool hooked = true;
    std::int64_t first = -1;
    std::vector<std::int16_t> interleaved;  // stereo, as mixed
};

// Waits until the mixer's clock has counted frame as mixed, polling; false after timeoutMs.
bool waitForStreamFrame(std::int64_t frame, int timeoutMs = 20000);
