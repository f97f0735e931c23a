// A ring of mixed frames between the mixer's thread, which puts each buffer in as it is mixed,
// and a thread of the ring's own, which hands them in order to a sink (a file): so the mix never
// waits for a disk. The sink is handed a few buffers at a time, each piece contiguous, and is
// never called on the mixer's thread.
//
// When the sink falls the whole ring behind, the pace decides: a device playing in real time keeps
// its time and the ring ends, as fallen behind; a render's mixer, which keeps no time, waits for
// the sink; a stream that must outlive a slow reader (a named pipe) drops the frames that find no
// room, counts them and goes on. A sink that fails ends the ring too; what it took before stays
// taken.
//
// The frames put are read by the sink's thread alone; a second reader would follow framesPut with
// a position of its own, and the room left would be counted from the slower of them.
//
// Threads: put on one thread at a time (the mixer's, whose rules are in mixer_engine.h); everything
// else on the thread that made the ring.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

enum class CapturePace { kKeepTime, kWaitForSink, kDropWhenBehind };

class CaptureRing {
public:
    // Writes count frames from frames; false when they could not all be written.
    using Sink = bool (*)(void* context, const short* frames, std::uint64_t count);

    // channels: samples per frame; capacityFrames: what the ring holds; framesPerWake: how many
    // frames wait before the sink's thread is woken (all of them at finish). A thread that cannot
    // start leaves the ring ended, with the reason in startFailure().
    CaptureRing(int channels, std::uint64_t capacityFrames, std::uint64_t framesPerWake,
                CapturePace pace, Sink sink, void* context);
    ~CaptureRing();  // finishes
    CaptureRing(const CaptureRing&) = delete;
    CaptureRing& operator=(const CaptureRing&) = delete;

    // Puts frames frames of interleaved samples in; false, putting nothing, once the ring has
    // ended (the sink failed, or keeping time it fell the ring behind). Dropping, frames that find
    // no room are counted instead, and put answers true.
    bool put(const short* samples, std::uint64_t frames);

    // Hands everything put so far to the sink, unless it failed, and ends its thread.
    void finish();

    bool sinkFailed() const { return failed; }
    bool fellBehind() const { return behind; }
    // Frames dropped for want of room so far (dropping only). Any thread.
    std::uint64_t framesDropped() const { return dropped; }
    // Empty when the sink's thread started, else why it did not.
    const std::string& startFailure() const { return notStarted; }

private:
    void handFrames();
    bool roomFor(std::uint64_t frames);

    const std::size_t channels;
    const std::uint64_t capacity;
    const std::uint64_t framesPerWake;
    const CapturePace pace;
    const Sink sink;
    void* const context;

    std::vector<short> samples;
    // Frames put in and frames handed to the sink: each has one writer, and the ring holds the
    // frames between them.
    std::atomic<std::uint64_t> framesPut{0};
    std::atomic<std::uint64_t> framesHanded{0};
    std::uint64_t wokenAt = 0;  // put's thread only: the frames put at the last wake
    std::atomic<bool> ended{false};
    std::atomic<bool> finishing{false};
    std::atomic<bool> failed{false};
    std::atomic<bool> behind{false};
    std::atomic<std::uint64_t> dropped{0};  // written by put's thread
    std::string notStarted;
    // Posting never waits, so the mixer's thread may: framesReady wakes the sink's thread,
    // roomMade a mixer that waits for the sink.
    sem_t framesReady;
    sem_t roomMade;
    std::thread handing;
};
