/*
 * Live play passes each request straight to the monotonic clock or the sound, and leaves the
 * note's ordering stamp unused.
 */
#include "patterns/play_clock.h"

#include "mixer/monotonic_time.h"
#include "sound/simple_sound.h"

namespace {

class LivePlayClock : public PlayClock {
public:
    std::uint64_t nowMicros() override { return std::uint64_t(monotonicMicros()); }
    void waitUntilMicros(std::uint64_t deadlineMicros) override {
        sleepUntilMonotonic(std::int64_t(deadlineMicros));
    }
    bool startNote(SimpleSound* sound, const NoteStart&) override { return sound->play(); }
};

}  // namespace

PlayClock& livePlayClock() {
    // Built on first use, which the language makes thread-safe.
    static LivePlayClock clock;
    return clock;
}
