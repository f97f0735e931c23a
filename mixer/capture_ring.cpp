/*
 * The two threads share positions that only grow: put advances framesPut after copying, handFrames
 * advances framesHanded after the sink has taken a piece, and each is reduced modulo the capacity
 * to find its place in samples. A semaphore each way carries the wakes. A woken thread reads the
 * positions afresh, so extra posts cost only another look.
 */
#include "mixer/capture_ring.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace {

void waitOn(sem_t* semaphore) {
    // A signal can interrupt sem_wait, which must not pass for a post.
    while (sem_wait(semaphore) != 0) {
    }
}

}  // namespace

CaptureRing::CaptureRing(int channels, std::uint64_t capacityFrames, std::uint64_t framesPerWake,
                         CapturePace pace, Sink sink, void* context)
    : channels(std::size_t(channels)),
      capacity(capacityFrames),
      framesPerWake(framesPerWake),
      pace(pace),
      sink(sink),
      context(context),
      samples(capacityFrames * std::size_t(channels)) {
    sem_init(&framesReady, 0, 0);
    sem_init(&roomMade, 0, 0);
    try {
        handing = std::thread(&CaptureRing::handFrames, this);
    } catch (const std::system_error& failure) {
        notStarted = failure.what();
        ended = true;
    }
}

CaptureRing::~CaptureRing() {
    finish();
    sem_destroy(&framesReady);
    sem_destroy(&roomMade);
}

// The sink's thread: hands the frames put, as they come, until the ring finishes and nothing is
// left, or the sink fails.
void CaptureRing::handFrames() {
    for (;;) {
        waitOn(&framesReady);
        // Read before framesPut: finishing is set after the last put, so a pass that sees it also
        // sees every frame.
        const bool last = finishing;
        std::uint64_t handed = framesHanded;
        const std::uint64_t put = framesPut;
        while (handed < put) {
            const std::uint64_t at = handed % capacity;
            // Stops at the ring's end: with capacity 1000, handed 960 and put 1024, the sink gets
            // 40 frames, then 24 from the start.
            const std::uint64_t frames = std::min(put - handed, capacity - at);
            if (!sink(context, samples.data() + at * channels, frames)) {
                failed = true;
                ended = true;
                // Wakes a put waiting for room, which then finds the ring ended.
                sem_post(&roomMade);
                return;
            }
            handed += frames;
            framesHanded = handed;
            sem_post(&roomMade);
        }
        if (last) return;
    }
}

bool CaptureRing::roomFor(std::uint64_t frames) {
    for (;;) {
        if (ended) return false;
        if (framesPut + frames - framesHanded <= capacity) return true;
        if (pace == CapturePace::kDropWhenBehind) {
            dropped = dropped + frames;
            return false;
        }
        if (pace == CapturePace::kKeepTime) {
            behind = true;
            ended = true;
            return false;
        }
        waitOn(&roomMade);
    }
}

bool CaptureRing::put(const short* from, std::uint64_t frames) {
    if (!roomFor(frames)) return !ended;
    const std::uint64_t put = framesPut;
    const std::uint64_t at = put % capacity;
    const std::uint64_t first = std::min(frames, capacity - at);
    std::memcpy(samples.data() + at * channels, from, first * channels * sizeof(short));
    // The part that wraps to the start; zero frames when the buffer fits before the end.
    std::memcpy(samples.data(), from + first * channels,
                (frames - first) * channels * sizeof(short));
    framesPut = put + frames;
    if (put + frames - wokenAt >= framesPerWake) {
        wokenAt = put + frames;
        sem_post(&framesReady);
    }
    return true;
}

void CaptureRing::finish() {
    // Covers a thread that never started and the destructor's call after an earlier finish.
    if (!handing.joinable()) return;
    finishing = true;
    sem_post(&framesReady);
    handing.join();
}
