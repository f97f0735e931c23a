#include "mixer/capture_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kChannels = 2;
constexpr std::uint64_t kCapacity = 1000;
constexpr std::uint64_t kBuffer = 64;  // frames put at a time, as the mixer puts a buffer

// Frames numbered from first on: each frame's two samples are its number and its negation, so a
// frame lost, repeated or torn shows.
std::vector<short> numberedFrames(std::uint64_t first, std::uint64_t count) {
    std::vector<short> samples;
    for (std::uint64_t frame = first; frame < first + count; ++frame) {
        samples.push_back(short(frame % 30000));
        samples.push_back(short(-short(frame % 30000)));
    }
    return samples;
}

// A sink that keeps what it is handed, waits while held (a disk that stopped taking writes) and
// fails from its failAt-th call on.
struct Sink {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    int calls = 0;
    int failAt = 0;
    std::vector<short> kept;

    static bool write(void* context, const short* frames, std::uint64_t count) {
        Sink* sink = static_cast<Sink*>(context);
        std::unique_lock<std::mutex> lock(sink->mutex);
        ++sink->calls;
        sink->changed.notify_all();
        sink->changed.wait(lock, [&] { return !sink->held; });
        if (sink->failAt != 0 && sink->calls >= sink->failAt) return false;
        sink->kept.insert(sink->kept.end(), frames, frames + count * kChannels);
        return true;
    }
    void hold(bool on) {
        std::lock_guard<std::mutex> lock(mutex);
        held = on;
        changed.notify_all();
    }
    bool waitForCalls(int count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return calls >= count; });
    }
};

TEST(CaptureRingTest, ASinkThatStopsNeverHoldsUpAPutThatKeepsTime) {
    Sink sink;
    sink.hold(true);
    CaptureRing ring(kChannels, kCapacity, kBuffer, CapturePace::kKeepTime, Sink::write, &sink);
    // The ring fills while the sink is stuck in its first write, and the put after that gives up
    // at once instead of waiting.
    std::uint64_t put = 0;
    while (put + kBuffer <= kCapacity) {
        ASSERT_TRUE(ring.put(numberedFrames(put, kBuffer).data(), kBuffer));
        put += kBuffer;
    }
    ASSERT_TRUE(sink.waitForCalls(1));
    EXPECT_FALSE(ring.put(numberedFrames(put, kBuffer).data(), kBuffer));
    EXPECT_TRUE(ring.fellBehind());
    EXPECT_FALSE(ring.put(numberedFrames(put, 1).data(), 1));  // ended for good

    // Once the disk takes writes again, everything put before goes out, in order.
    sink.hold(false);
    ring.finish();
    EXPECT_FALSE(ring.sinkFailed());
    EXPECT_EQ(sink.kept, numberedFrames(0, put));
}

TEST(CaptureRingTest, APutThatWaitsForTheSinkLosesNothingAcrossManyLaps) {
    Sink sink;
    CaptureRing ring(kChannels, kCapacity, kBuffer * 3, CapturePace::kWaitForSink, Sink::write,
                     &sink);
    // Buffers of a length that does not divide the ring, so pieces wrap at its end; the sink is
    // held now and then, so the ring fills and the puts wait.
    const std::uint64_t buffer = 77;
    const std::uint64_t total = 40 * kCapacity;
    std::thread releaser([&] {
        for (int i = 0; i < 20; ++i) {
            sink.hold(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            sink.hold(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::uint64_t put = 0;
    while (put < total) {
        const std::uint64_t frames = std::min(buffer, total - put);
        ASSERT_TRUE(ring.put(numberedFrames(put, frames).data(), frames)) << put;
        put += frames;
    }
    releaser.join();
    sink.hold(false);
    ring.finish();
    EXPECT_FALSE(ring.fellBehind());
    EXPECT_FALSE(ring.sinkFailed());
    EXPECT_EQ(sink.kept, numberedFrames(0, total));
}

TEST(CaptureRingTest, ASinkThatFailsEndsTheRingAndKeepsWhatItTook) {
    for (CapturePace pace : {CapturePace::kKeepTime, CapturePace::kWaitForSink}) {
        SCOPED_TRACE(pace == CapturePace::kKeepTime ? "keeping time" : "waiting for the sink");
        Sink sink;
        sink.failAt = 3;
        CaptureRing ring(kChannels, kCapacity, kBuffer, pace, Sink::write, &sink);
        // One buffer a write: each put wakes the sink, which takes that buffer.
        for (int n = 1; n <= 3; ++n) {
            ASSERT_TRUE(
                ring.put(numberedFrames(std::uint64_t(n - 1) * kBuffer, kBuffer).data(), kBuffer));
            ASSERT_TRUE(sink.waitForCalls(n));
        }
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ring.sinkFailed() && std::chrono::steady_clock::now() < bound) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(ring.sinkFailed());
        EXPECT_FALSE(ring.put(numberedFrames(3 * kBuffer, kBuffer).data(), kBuffer));
        ring.finish();
        EXPECT_FALSE(ring.fellBehind());
        EXPECT_EQ(sink.kept, numberedFrames(0, 2 * kBuffer));
    }
}

// A stream whose reader stalls keeps its time and outlives it: the buffers that find no room are
// dropped whole and counted, and those before and after reach the sink in order.
TEST(CaptureRingTest, ADroppingPutSkipsWhatFindsNoRoomAndGoesOn) {
    Sink sink;
    sink.hold(true);
    CaptureRing ring(kChannels, kCapacity, kBuffer, CapturePace::kDropWhenBehind, Sink::write,
                     &sink);
    std::uint64_t put = 0;
    while (put + kBuffer <= kCapacity) {
        ASSERT_TRUE(ring.put(numberedFrames(put, kBuffer).data(), kBuffer));
        put += kBuffer;
    }
    ASSERT_TRUE(sink.waitForCalls(1));
    const std::uint64_t kept = put;
    for (int dropped = 0; dropped < 3; ++dropped) {
        EXPECT_TRUE(ring.put(numberedFrames(put, kBuffer).data(), kBuffer));
        put += kBuffer;
    }
    EXPECT_EQ(ring.framesDropped(), 3 * kBuffer);
    EXPECT_FALSE(ring.fellBehind());

    // Once the sink has taken what the ring held, the next buffer finds room again.
    sink.hold(false);
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(sink.mutex);
            if (sink.kept.size() == kept * kChannels) break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), bound);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(ring.put(numberedFrames(put, kBuffer).data(), kBuffer));
    ring.finish();
    EXPECT_EQ(ring.framesDropped(), 3 * kBuffer);
    EXPECT_FALSE(ring.sinkFailed());
    std::vector<short> expected = numberedFrames(0, kept);
    const std::vector<short> after = numberedFrames(put, kBuffer);
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_EQ(sink.kept, expected);
}

}  // namespace
