#include "mixer/stream_clock.h"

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
      earlyBound(kBurstBuffers * bufferFrames / double(rate)) {
    loop.secondsPerFrame = 1.0 / rate;
    publish();
}

void StreamClock::anchor(std::int64_t frame, double seconds) {
    loop.anchorFrame = frame;
    loop.anchorSeconds = seconds;
    anchored = true;
    ++anchorCount;
}

void StreamClock::publish() {
    const int next = (current.load(std::memory_order_relaxed) + 1) % kSlots;
    Slot& slot = slots[next];
    const std::uint64_t count = slot.sequence.load();
    slot.sequence.store(count + 1);
    slot.originMicros.store(loop.originMicros);
    slot.anchorFrame.store(loop.anchorFrame);
    slot.anchorSeconds.store(loop.anchorSeconds);
    slot.secondsPerFrame.store(loop.secondsPerFrame);
    slot.sequence.store(count + 2);
    current.store(next);
}

StreamClock::Mapping StreamClock::read() const {
    Mapping copy;
    for (;;) {
        const Slot& slot = slots[current.load()];
        const std::uint64_t before = slot.sequence.load();
        copy.originMicros = slot.originMicros.load();
        copy.anchorFrame = slot.anchorFrame.load();
        copy.anchorSeconds = slot.anchorSeconds.load();
        copy.secondsPerFrame = slot.secondsPerFrame.load();
        if (before % 2 == 0 && slot.sequence.load() == before) return copy;
    }
}

void StreamClock::bufferMixed(std::int64_t mixedFrames, std::int64_t nowMicros) {
    // The mapping first, then the frames: a player that sees the stream move on after a stall
    // sees it re-anchored too, and does not take itself for late.
    updateMapping(mixedFrames, nowMicros);
    mixed.store(mixedFrames);
}

void StreamClock::updateMapping(std::int64_t mixedFrames, std::int64_t nowMicros) {
    if (!anchored) {
        loop.originMicros = nowMicros;
        anchor(mixedFrames, 0);
        publish();
        return;
    }
    const double now = double(nowMicros - loop.originMicros) * 1e-6;
    const std::int64_t frames = mixedFrames - loop.anchorFrame;
    if (frames <= 0) {
        // The stream started again from an earlier position (the mixer was reopened).
        if (frames < 0) {
            anchor(mixedFrames, now);
            publish();
        }
        return;
    }
    const double predicted = loop.anchorSeconds + double(frames) * loop.secondsPerFrame;
    const double error = now - predicted;
    if (error > lateBound || error < -earlyBound) {
        anchor(mixedFrames, now);
    } else {
        loop.anchorFrame = mixedFrames;
        loop.anchorSeconds = predicted + feedback * error;
        const double nominal = 1.0 / nominalRate;
        loop.secondsPerFrame =
            std::clamp(loop.secondsPerFrame + rateGain * error / double(frames),
                       nominal / (1 + kMostRateError), nominal / (1 - kMostRateError));
    }
    publish();
}

std::int64_t StreamClock::microsAtFrame(std::int64_t frame) const {
    const Mapping m = read();
    const double seconds = m.anchorSeconds + double(frame - m.anchorFrame) * m.secondsPerFrame;
    return m.originMicros + std::int64_t(std::ceil(seconds * 1e6));
}

std::int64_t StreamClock::frameAtMicros(std::int64_t micros) const {
    const Mapping m = read();
    const double seconds = double(micros - m.originMicros) * 1e-6 - m.anchorSeconds;
    return m.anchorFrame + std::int64_t(std::floor(seconds / m.secondsPerFrame));
}

double StreamClock::measuredRate() const { return 1.0 / read().secondsPerFrame; }

int StreamClock::reanchors() const { return anchorCount; }
