#include "driver/control_pacing.h"

#include <algorithm>

std::int64_t microsUntilControlRead(const StreamClock& clock, std::int64_t nowMicros) {
    const std::int64_t period =
        std::max<std::int64_t>(1, std::int64_t(clock.bufferFrames()) * 1000000 / clock.rate());
    const std::int64_t lead = std::min(kControlReadLeadMicros, period / 4);
    // The buffer after those mixed reports its end at this moment; its commands are taken as it
    // begins, a little before.
    std::int64_t read = clock.microsAtFrame(clock.mixedFrames() + clock.bufferFrames()) - lead;
    // Its lead begun already (or a clock that stalled): the next buffer's, a period on.
    if (read <= nowMicros) read += ((nowMicros - read) / period + 1) * period;
    return std::min(read - nowMicros, period);
}
