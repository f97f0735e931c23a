#include "mixer/silent_output.h"

#include <SDL_mixer.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "mixer/mixer_settings.h"
#include "mixer/monotonic_time.h"
#include "mixer/sdl_library.h"

namespace {

// How much shorter than a device buffer the driver waits: several times what the mixing and the
// driver's wake-up take, so the pacer has the last say, and little enough that the mixer's thread,
// which holds the audio lock while it waits, lets go of it for most of each buffer.
constexpr int kDriverMarginMillis = 1;
// How far ahead of its moment a buffer may go before the pacer waits, in parts of a buffer: the
// driver's margin gains a millisecond or so a buffer, so at the lower rates the pacer waits once
// every few buffers, not after each, and the mixer's thread wakes little more often than a device
// would wake it. A quarter of a buffer stays within what the stream clock's loop smooths out
// rather than taking for a burst (stream_clock.h), and a reader at the true rate never sees the
// stream run further ahead.
constexpr std::int64_t kAheadParts = 4;
// The compatibility layer plays the mix through a device of SDL 2's in buffers of the same frames,
// but at 44100 Hz at least: it resamples a lower rate, so its device's buffers are shorter then.
constexpr int kLayerLeastDeviceRate = 44100;

bool chosen = false;  // main thread, before the device opens
// Replaced only under the audio lock, and read by the effect alone, which runs under it.
std::unique_ptr<OutputPacer> pacer;
int bytesPerFrame = 4;
std::int64_t aheadMicros = 0;

// The pacer's effect, on the mixer's thread (its rules: mixer_engine.h).
void paceBuffer(int, void*, int bytes, void*) {
    const std::int64_t now = monotonicMicros();
    const std::int64_t due = pacer->dueMicros(bytes / bytesPerFrame, now);
    if (due - now > aheadMicros) sleepUntilMonotonic(due);
}

}  // namespace

int silentDriverWaitMillis(int rate, bool compatibilityLayer) {
    const int deviceRate = compatibilityLayer ? std::max(rate, kLayerLeastDeviceRate) : rate;
    const int bufferMillis = int(std::int64_t(kMixerBufferFrames) * 1000 / deviceRate);
    // Never none, so that the audio lock is free a while in every buffer.
    return std::max(1, bufferMillis - kDriverMarginMillis);
}

bool chooseSilentOutput(int rate) {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (driver == nullptr || strcasecmp(driver, "dummy") != 0) return false;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY",
           std::to_string(silentDriverWaitMillis(rate, linkedSdlLibrary().isCompatibilityLayer()))
               .c_str(),
           1);
    chosen = true;
    return true;
}

bool startSilentOutputPacer(int rate, int frameBytes) {
    if (!chosen) return true;
    Mix_UnregisterEffect(MIX_CHANNEL_POST, paceBuffer);  // an earlier start's
    pacer = std::make_unique<OutputPacer>(rate);
    bytesPerFrame = frameBytes;
    aheadMicros = std::int64_t(mixerBufferMicros(rate)) / kAheadParts;
    return Mix_RegisterEffect(MIX_CHANNEL_POST, paceBuffer, nullptr, nullptr) != 0;
}

std::int64_t OutputPacer::dueMicros(std::int64_t frames, std::int64_t nowMicros) {
    if (!started) {
        started = true;
        startMicros = nowMicros;
        return nowMicros;
    }
    framesSinceStart += frames;
    // In whole seconds and the frames left over, so that months of frames never overflow.
    const std::int64_t due =
        startMicros + framesSinceStart / rate * 1000000 + framesSinceStart % rate * 1000000 / rate;
    if (nowMicros - due > kStallMicros) {
        startMicros = nowMicros;
        framesSinceStart = 0;
        return nowMicros;
    }
    return std::max(due, nowMicros);
}
