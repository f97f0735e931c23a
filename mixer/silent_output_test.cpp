#include "mixer/silent_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "mixer/mixer_settings.h"

namespace {

constexpr int kRate = 48000;
constexpr std::int64_t kStartMicros = 5000000000;  // an uptime of some 80 minutes

// The ideal end of the buffer after frames frames, on a clock that starts at kStartMicros.
std::int64_t idealMicros(std::int64_t frames, int rate = kRate) {
    return kStartMicros + frames * 1000000 / rate;
}

// A driver that waits driverMicros after each buffer, and the mixing's own mixMicros, paced:
// returns the moment buffer count ends, waiting for the pacer; stallAt (a buffer's number) comes
// stallMicros late.
std::int64_t play(OutputPacer* pacer, int buffers, std::int64_t driverMicros,
                  std::int64_t mixMicros, int stallAt = -1, std::int64_t stallMicros = 0) {
    std::int64_t now = kStartMicros;
    pacer->dueMicros(kMixerBufferFrames, now);
    for (int n = 1; n <= buffers; ++n) {
        now += driverMicros + mixMicros + (n == stallAt ? stallMicros : 0);
        now = pacer->dueMicros(kMixerBufferFrames, now);
    }
    return now;
}

TEST(OutputPacerTest, ADriverThatWaitsTooLittleIsHeldToTheTrueRate) {
    // The dummy driver's 10 ms for a buffer of 10.67 ms at 48000 Hz, and the disk driver's 9 ms.
    for (std::int64_t driverMicros : {10000, 9000}) {
        SCOPED_TRACE(driverMicros);
        OutputPacer pacer(kRate);
        const int hour = 3600 * kRate / kMixerBufferFrames;
        const std::int64_t end = play(&pacer, hour, driverMicros, 150);
        EXPECT_EQ(end, idealMicros(std::int64_t(hour) * kMixerBufferFrames));
    }
}

TEST(OutputPacerTest, BuffersAfterAShortStallCatchUpAndALongOneStartTheCountAnew) {
    struct Case {
        std::int64_t stallMicros;
        std::int64_t shiftMicros;  // how far the last buffer ends after its ideal moment
    };
    const Case cases[] = {
        {100000, 0},                        // made up within some hundred buffers
        {OutputPacer::kStallMicros, 0},     // the longest made up
        {2000000, 2000000 + 9150 - 10666},  // counted anew from the late buffer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stallMicros);
        OutputPacer pacer(kRate);
        const int buffers = 2000;
        const std::int64_t end = play(&pacer, buffers, 9000, 150, 10, c.stallMicros);
        EXPECT_NEAR(double(end - idealMicros(std::int64_t(buffers) * kMixerBufferFrames)),
                    double(c.shiftMicros), 1.0);
    }
}

TEST(OutputPacerTest, YearsOfFramesKeepTheirMomentToTheMicrosecond) {
    constexpr int kHighRate = 192000;
    OutputPacer pacer(kHighRate);
    pacer.dueMicros(kMixerBufferFrames, kStartMicros);
    const std::int64_t twoYears = std::int64_t(2) * 365 * 86400;
    EXPECT_EQ(pacer.dueMicros(twoYears * kHighRate, kStartMicros),
              kStartMicros + twoYears * 1000000);
}

// The driver waits less than its device's buffer lasts, by a millisecond or so, so the pacer has
// the last word and the audio lock is free most of the time; never not at all.
TEST(SilentOutputTest, TheDriverWaitsAMillisecondOrSoLessThanItsDevicesBuffer) {
    struct Case {
        int rate;
        bool layer;
        int deviceRate;  // the rate the library's device plays at
    };
    const Case cases[] = {
        {kMinMixerRate, false, kMinMixerRate},
        {22050, false, 22050},
        {44100, false, 44100},
        {kRate, false, kRate},
        {kMaxMixerRate, false, kMaxMixerRate},
        {kMinMixerRate, true, 44100},
        {22050, true, 44100},
        {kRate, true, kRate},
        {kMaxMixerRate, true, kMaxMixerRate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + (c.layer ? " on the layer" : ""));
        const double bufferMillis = kMixerBufferFrames * 1000.0 / c.deviceRate;
        const int waitMillis = silentDriverWaitMillis(c.rate, c.layer);
        EXPECT_GE(waitMillis, 1);
        EXPECT_LE(waitMillis, bufferMillis - 1);
        EXPECT_GT(waitMillis, bufferMillis - 2.7);  // 2.67 ms at the highest rate: 1 ms waited
    }
}

}  // namespace
