#include "sound/stream_clock.h"

#include <algorithm>
#include <cmath>

namespace {

// The loop's bandwidth: wake-up jitter reaches the mapping at a fifth of its spread or less, and
// a device's rate is learnt within some five seconds of an anchor.
constexpr double kLoopBandwidthHz = 0.2;
// A buffer reported later than this many buffers after its predicted time means the device or the
// machine stalled: the stream stood still, so the mapping restarts from that buffer rather than
// bending slowly back.
constexpr double kStallBuffers = 2.0;
// Reported earlier than this many buffers, a buffer belongs to a burst (a device filling its
// queue at start or after a stall), mixed ahead of the device's pace: the mapping restarts too.
constexpr double kBurstBuffers = 0.5;

// The rate the loop may settle on, against the nominal rate: far beyond any device's error, so it
// only keeps a confused estimate (a driver that reports strangely) from stretching rests without
// bound.
constexpr double kMostRateError = 0.1;

constexpr double kPi = 3.14159265358979323846;

double loopOmega(int rate, int bufferFrames) {
    return 2 * kPi * kLoopBandwidthHz * double(bufferFrames) / double(rate);
}

}  // namespace

StreamClock::StreamClock(int rate, int bufferFrames)
    : nominalRate(rate),
      periodFrames(bufferFrames),
      feedback(std::sqrt(2.0) * loopOmega(rate, bufferFrames)),
      rateGain(loopOmega(rate, bufferFrames) * loopOmega(rate, bufferFrames)),
      lateBound(kStallBuffers * bufferFrames / double(rate)),
      earlyBound(kBurstBuffers * bufferFrames / double(rate)),
      secondsPerFrame(1.0 / rate) {}

void StreamClock::anchor(std::int64_t frame, double seconds) {
    anchorFrame = frame;
    anchorSeconds = seconds;
    anchored = true;
    ++anchorCount;
}

void StreamClock::bufferMixed(std::int64_t mixedFrames, std::int64_t nowMicros) {
    mixed.store(mixedFrames, std::memory_order_release);
    std::lock_guard<std::mutex> lock(mapping);
    if (exact) return;
    if (!anchored) {
        originMicros = nowMicros;
        anchor(mixedFrames, 0);
        return;
    }
    const double now = double(nowMicros - originMicros) * 1e-6;
    const std::int64_t frames = mixedFrames - anchorFrame;
    if (frames <= 0) {
        // The stream started again from an earlier position (the mixer was reopened).
        if (frames < 0) anchor(mixedFrames, now);
        return;
    }
    const double predicted = anchorSeconds + double(frames) * secondsPerFrame;
    const double error = now - predicted;
    if (error > lateBound || error < -earlyBound) {
        anchor(mixedFrames, now);
        return;
    }
    anchorFrame = mixedFrames;
    anchorSeconds = predicted + feedback * error;
    secondsPerFrame += rateGain * error / double(frames);
    const double nominal = 1.0 / nominalRate;
    secondsPerFrame =
        std::clamp(secondsPerFrame, nominal / (1 + kMostRateError), nominal / (1 - kMostRateError));
}

void StreamClock::setExact(bool on) {
    std::lock_guard<std::mutex> lock(mapping);
    exact = on;
}

bool StreamClock::isExact() const {
    std::lock_guard<std::mutex> lock(mapping);
    return exact;
}

std::int64_t StreamClock::microsAtFrame(std::int64_t frame) const {
    std::lock_guard<std::mutex> lock(mapping);
    if (exact) return (frame * 1000000 + nominalRate - 1) / nominalRate;
    const double seconds = anchorSeconds + double(frame - anchorFrame) * secondsPerFrame;
    return originMicros + std::int64_t(std::ceil(seconds * 1e6));
}

std::int64_t StreamClock::frameAtMicros(std::int64_t micros) const {
    std::lock_guard<std::mutex> lock(mapping);
    if (exact) return micros * nominalRate / 1000000;
    const double seconds = double(micros - originMicros) * 1e-6 - anchorSeconds;
    return anchorFrame + std::int64_t(std::floor(seconds / secondsPerFrame));
}

double StreamClock::measuredRate() const {
    std::lock_guard<std::mutex> lock(mapping);
    return 1.0 / secondsPerFrame;
}

int StreamClock::reanchors() const {
    std::lock_guard<std::mutex> lock(mapping);
    return anchorCount;
}

std::int64_t framesInMicros(std::uint64_t micros, int rate) {
    return std::int64_t((micros * std::uint64_t(rate) + 500000) / 1000000);
}
