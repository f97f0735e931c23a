#include "driver/control_pacing.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr int kRate = 22050;
constexpr int kBuffer = 512;
constexpr std::int64_t kStart = 5000000000;  // some 80 minutes of uptime

// The moment buffer n (from 1) ends, on a device at its exact rate.
std::int64_t bufferEnd(int n) { return kStart + std::int64_t(n) * kBuffer * 1000000 / kRate; }

TEST(ControlPacingTest, ReadsJustBeforeTheNextBufferAndNeverMoreThanABufferOn) {
    StreamClock clock(kRate, kBuffer);
    for (int n = 1; n <= 400; ++n) clock.bufferMixed(std::int64_t(n) * kBuffer, bufferEnd(n));
    const std::int64_t period = std::int64_t(kBuffer) * 1000000 / kRate;  // 23219 us
    const std::int64_t next = bufferEnd(401);  // the buffer the mixer takes commands for next
    struct Case {
        const char* when;
        std::int64_t now;
        std::int64_t readAt;  // the moment the port reads, within a microsecond
    };
    const Case cases[] = {
        {"just after a buffer", bufferEnd(400) + 100, next - kControlReadLeadMicros},
        {"halfway to the next", bufferEnd(400) + period / 2, next - kControlReadLeadMicros},
        // The lead before the next one begun: that one's read is done, so the one after.
        {"within the lead", next - kControlReadLeadMicros / 2,
         next + period - kControlReadLeadMicros},
        // The device stalled: no report for a second; a read a period on, not a wait of a second.
        {"long after the last report", next + 1000000, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        const std::int64_t wait = microsUntilControlRead(clock, c.now);
        EXPECT_GT(wait, 0);
        EXPECT_LE(wait, period);
        if (c.readAt >= 0) {
            EXPECT_NEAR(double(c.now + wait), double(c.readAt), 2.0);
        }
    }
}

}  // namespace
