#include "mixer/stream_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr int kBuffer = 512;

// A synthetic device: buffer n ends at start + n buffers at its true rate, and is reported after
// a wake-up delay drawn from [0, jitterMicros] (callbacks wake late, never early).
struct Device {
    double trueRate = kRate;
    double jitterMicros = 0;
    std::int64_t startMicros = 5000000000;  // an uptime of some 80 minutes
    std::mt19937 random{7};

    double idealMicros(std::int64_t frames) const {
        return double(startMicros) + double(frames) * 1e6 / trueRate;
    }
    std::int64_t reportMicros(std::int64_t frames) {
        std::uniform_real_distribution<double> wake(0, jitterMicros);
        return std::int64_t(idealMicros(frames) + wake(random));
    }
};

// Feeds buffers first..last (inclusive, by number) to the clock.
void feed(StreamClock* clock, Device* device, int first, int last, double shiftMicros = 0) {
    for (int n = first; n <= last; ++n) {
        const std::int64_t frames = std::int64_t(n) * kBuffer;
        clock->bufferMixed(frames, device->reportMicros(frames) + std::int64_t(shiftMicros));
    }
}

TEST(StreamClockTest, FollowsTheDeviceRateAndFiltersWakeUpJitter) {
    struct Case {
        double rateOffset;  // how fast the device runs against its nominal rate
        double jitterMicros;
    };
    const Case cases[] = {{0, 0}, {0.005, 3000}, {-0.002, 3000}, {0.01, 8000}};
    for (const Case& c : cases) {
        StreamClock clock(kRate, kBuffer);
        Device device;
        device.trueRate = kRate * (1 + c.rateOffset);
        device.jitterMicros = c.jitterMicros;
        const int buffers = 60 * kRate / kBuffer;  // a minute
        feed(&clock, &device, 1, buffers / 6);     // ten seconds to settle
        double worst = 0, worstRaw = 0, sum = 0, squares = 0, squaresRaw = 0;
        int count = 0;
        for (int n = buffers / 6 + 1; n <= buffers; ++n) {
            const std::int64_t frames = std::int64_t(n) * kBuffer;
            const std::int64_t reported = device.reportMicros(frames);
            clock.bufferMixed(frames, reported);
            // Against the device's own line, moved by the mean wake-up delay.
            const double line = device.idealMicros(frames) + c.jitterMicros / 2;
            const double error = double(clock.microsAtFrame(frames)) - line;
            worst = std::max(worst, std::fabs(error));
            const double raw = double(reported) - line;
            worstRaw = std::max(worstRaw, std::fabs(raw));
            sum += error;
            squares += error * error;
            squaresRaw += raw * raw;
            ++count;
        }
        SCOPED_TRACE(testing::Message()
                     << "rate offset " << c.rateOffset << ", jitter " << c.jitterMicros << " us");
        EXPECT_NEAR(clock.measuredRate(), device.trueRate, device.trueRate * 5e-4);
        EXPECT_EQ(clock.reanchors(), 1);
        EXPECT_LT(std::fabs(sum / count), 2 + c.jitterMicros / 50) << "mean error, us";
        // The wake-ups reach the mapping attenuated: a fifth of their spread, a third of their
        // worst.
        const double spread = std::sqrt(squares / count), spreadRaw = std::sqrt(squaresRaw / count);
        EXPECT_LE(spread, 2 + spreadRaw / 5) << "error " << spread << " us, raw " << spreadRaw;
        EXPECT_LE(worst, 2 + worstRaw / 3) << "worst error " << worst << " us, raw " << worstRaw;
    }
}

TEST(StreamClockTest, AStallOrABurstReanchorsAtOnceAndKeepsTheRate) {
    struct Case {
        const char* what;
        double shiftMicros;  // the stream's time moves by this from buffer 1001 on
    };
    const Case cases[] = {
        {"a stall of 0.9 s", 900000},
        {"a stall of two and a half buffers", 2.5 * kBuffer * 1e6 / kRate},
        {"a burst of a buffer ahead", -1.0 * kBuffer * 1e6 / kRate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamClock clock(kRate, kBuffer);
        Device device;
        device.trueRate = kRate * 1.003;
        feed(&clock, &device, 1, 1000);
        const double rateBefore = clock.measuredRate();
        feed(&clock, &device, 1001, 1001, c.shiftMicros);
        EXPECT_EQ(clock.reanchors(), 2);
        // Right after the new anchor, frames ahead map onto the moved stream.
        const std::int64_t ahead = 1010 * kBuffer;
        EXPECT_NEAR(double(clock.microsAtFrame(ahead)), device.idealMicros(ahead) + c.shiftMicros,
                    2);
        EXPECT_NEAR(clock.measuredRate(), rateBefore, 1e-9);
        feed(&clock, &device, 1002, 1500, c.shiftMicros);
        EXPECT_EQ(clock.reanchors(), 2);
    }
}

TEST(StreamClockTest, SmallLatenessIsFilteredNotReanchored) {
    StreamClock clock(kRate, kBuffer);
    Device device;
    feed(&clock, &device, 1, 1000);
    // One callback a buffer and a half late, then the device goes on as before.
    feed(&clock, &device, 1001, 1001, 1.5 * kBuffer * 1e6 / kRate);
    feed(&clock, &device, 1002, 1400);
    EXPECT_EQ(clock.reanchors(), 1);
    const std::int64_t frames = 1400 * kBuffer;
    EXPECT_NEAR(double(clock.microsAtFrame(frames)), device.idealMicros(frames), 50);
}

TEST(StreamClockTest, TheRateStaysWithinATenthOfTheNominalRate) {
    for (double factor : {1.3, 0.7}) {
        StreamClock clock(kRate, kBuffer);
        Device device;
        device.trueRate = kRate * factor;
        feed(&clock, &device, 1, 3000);
        EXPECT_NEAR(clock.measuredRate(), factor > 1 ? kRate * 1.1 : kRate * 0.9, 1e-6) << factor;
    }
}

TEST(StreamClockTest, AReopenedMixerStartsTheMappingAgain) {
    StreamClock clock(kRate, kBuffer);
    Device device;
    feed(&clock, &device, 1, 100);
    device.startMicros += 10000000;
    feed(&clock, &device, 1, 1);
    EXPECT_EQ(clock.reanchors(), 2);
    EXPECT_EQ(clock.mixedFrames(), kBuffer);
    EXPECT_NEAR(double(clock.microsAtFrame(kBuffer)), device.idealMicros(kBuffer), 1);
}

TEST(StreamClockTest, FramesAndTimesAreInverse) {
    StreamClock live(kRate, kBuffer);
    Device device;
    device.trueRate = kRate * 0.997;
    device.jitterMicros = 2000;
    feed(&live, &device, 1, 500);
    for (std::int64_t frame = 500 * kBuffer - 3000; frame < 500 * kBuffer + 30000; ++frame) {
        const std::int64_t micros = live.microsAtFrame(frame);
        ASSERT_EQ(live.frameAtMicros(micros), frame) << "at " << micros;
        ASSERT_EQ(live.frameAtMicros(micros - 1), frame - 1) << "at " << micros - 1;
    }
}

TEST(StreamClockTest, ReadersSeeWholeMappingsWhileTheMixerPublishes) {
    // A device without jitter: every published mapping puts the frames near the stream's position
    // on their ideal time, and a mapping read half old and half new would miss it by a buffer.
    StreamClock clock(kRate, kBuffer);
    Device device;
    feed(&clock, &device, 1, 1);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&, r] {
            for (std::int64_t i = 0; !done; ++i) {
                const std::int64_t frame = clock.mixedFrames() + (i * 7919 + r * 104729) % 8192;
                if (std::fabs(double(clock.microsAtFrame(frame)) - device.idealMicros(frame)) > 100)
                    ++wrong;
            }
        });
    }
    feed(&clock, &device, 2, 200000);
    done = true;
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(clock.reanchors(), 1);
}

TEST(StreamClockTest, MillisecondsBecomeFramesWithoutAccumulatedRounding) {
    struct Case {
        std::uint64_t ms;
        int rate;
        std::int64_t frames;
    };
    const Case cases[] = {
        {100, 22050, 2205}, {10, 22050, 221}, {20, 22050, 441},       {100, 44100, 4410},
        {5, 48000, 240},    {1, 8000, 8},     {20000, 22050, 441000}, {3600000, 22050, 79380000},
        {1, 22050, 22},     {0, 22050, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(framesInMillis(c.ms, c.rate), c.frames) << c.ms;
    // Summing rests of 10 ms and converting the sum never strays half a frame from the exact time.
    for (std::uint64_t rests = 1; rests < 100000; ++rests) {
        const double exact = double(rests) * 10 * 22050 / 1000;
        ASSERT_LE(std::fabs(double(framesInMillis(rests * 10, 22050)) - exact), 0.5) << rests;
    }
}

}  // namespace
