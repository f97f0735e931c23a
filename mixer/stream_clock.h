// StreamClock: the mixer's output stream as the master clock. The stream's position is the number
// of frames mixed since the mixer opened; the mixer thread reports it after every buffer together
// with the wall time it finished mixing, and the clock keeps a mapping between the two that player
// threads read: when will the stream reach frame F, and where is it now.
//
// The mapping is smoothed by a delay-locked loop (a second-order loop that tracks both the phase
// and the rate of the buffers, as audio servers filter their device's interrupts), so the jitter
// of the callback's own wake-ups does not reach the moments players wake at, and a device whose
// clock runs a little fast or slow makes the whole scene a little fast or slow, evenly. A buffer
// mixed much later than predicted (the device or the machine stalled) or much earlier (a burst of
// buffers, as when a device fills its queue) re-anchors the mapping at that buffer, keeping the
// rate. (Rendering needs no mapping: there the mixer itself is the clock, patterns/mixed_clock.h.)
//
// Thread safety: bufferMixed is called by one thread (the mixer's, whose rules are in
// mixer_engine.h); every other member may be called from any thread at any time.
#pragma once

#include <atomic>
#include <cstdint>

#include "text/duration.h"  // framesInMicros, framesInMillis: time as frames

class StreamClock {
public:
    // rate: the frames per second the mixer was opened at (Mix_QuerySpec); bufferFrames: the
    // frames of one mixer buffer, the period of the reports.
    StreamClock(int rate, int bufferFrames);

    StreamClock(const StreamClock&) = delete;
    StreamClock& operator=(const StreamClock&) = delete;

    // Mixer thread, after each buffer: frames [0, mixedFrames) have been mixed, at nowMicros on
    // the wall clock players wait on.
    void bufferMixed(std::int64_t mixedFrames, std::int64_t nowMicros);

    // The wall time at which the stream reaches frame, in the microseconds of bufferMixed: the
    // first microsecond at or after it. Before the first report, the mapping starts at frame 0 at
    // time 0 at the nominal rate.
    std::int64_t microsAtFrame(std::int64_t frame) const;
    // The frame the stream is at, at wall time micros (the last frame reached by then).
    std::int64_t frameAtMicros(std::int64_t micros) const;

    // Frames mixed so far, exactly as last reported. Read under the audio lock it is the first
    // frame of the next buffer the mixer will mix.
    std::int64_t mixedFrames() const { return mixed.load(); }

    int rate() const { return nominalRate; }
    int bufferFrames() const { return periodFrames; }
    // The device's rate as the loop estimates it, in frames per second.
    double measuredRate() const;
    // How often the mapping was re-anchored (the first report included).
    int reanchors() const;

private:
    // The mapping: frame anchorFrame at anchorSeconds after originMicros, secondsPerFrame a frame.
    struct Mapping {
        std::int64_t originMicros = 0;
        std::int64_t anchorFrame = 0;
        double anchorSeconds = 0;
        double secondsPerFrame = 0;
    };
    void updateMapping(std::int64_t mixedFrames, std::int64_t nowMicros);
    void anchor(std::int64_t frame, double seconds);
    void publish();
    Mapping read() const;

    const int nominalRate;
    const int periodFrames;
    const double feedback;    // the loop's phase gain (b)
    const double rateGain;    // the loop's rate gain (c)
    const double lateBound;   // a report later than this many seconds re-anchors
    const double earlyBound;  // and one earlier than this many seconds

    std::atomic<std::int64_t> mixed{0};
    std::atomic<int> anchorCount{0};

    // The loop's own state, the mixer thread's alone.
    bool anchored = false;
    Mapping loop;

    // What readers see: copies of loop in a ring of slots. The mixer thread writes the slot after
    // the current one, then makes it current, so the current slot is always whole: players, who
    // all wake at the same moments, read it without a lock, never hold up the mixer thread and
    // never wait for it, even when it is preempted halfway through a publication. A slot's
    // sequence count (odd while it is written) only catches a reader that slept through a whole
    // lap of the ring, which then reads again.
    struct Slot {
        std::atomic<std::uint64_t> sequence{0};
        std::atomic<std::int64_t> originMicros{0};
        std::atomic<std::int64_t> anchorFrame{0};
        std::atomic<double> anchorSeconds{0};
        std::atomic<double> secondsPerFrame{0};
    };
    static constexpr int kSlots = 4;
    Slot slots[kSlots];
    std::atomic<int> current{0};
};
