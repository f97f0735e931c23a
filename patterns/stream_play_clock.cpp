#include "patterns/stream_play_clock.h"

#include <algorithm>
#include <atomic>

#include "mixer/mixer_clock.h"
#include "mixer/mixer_settings.h"
#include "mixer/monotonic_time.h"
#include "mixer/scene_events.h"
#include "mixer/scheduled_starts.h"
#include "patterns/song_time.h"
#include "sound/simple_sound.h"

namespace {

// Songs on one grid wake for the same frames, and their note starts would queue for the lock of
// the mixer's queue, every wait there costing the machine two context switches. So each player
// wakes a little apart from the others, by its own fraction of a millisecond, which moves no
// onset: a note's frame is set by its song's time, not by the moment it is handed over.
constexpr int kWakeSpreadSteps = 8;
constexpr std::int64_t kWakeSpreadMicros = 150;  // per step: at most about a millisecond
std::atomic<int> playersWoken{0};
thread_local std::int64_t wakeOffsetMicros = -1;

// A player woken this little before the moment the mapping now gives counts as on time: the
// mapping moves a little with every buffer while a player sleeps, and sleeping again for that
// would wake a long rest twice. Waking early moves no onset either: the mixer's thread starts each
// note in the buffer that holds its frame.
constexpr std::int64_t kWakeSlackMicros = 1000;

std::int64_t wakeOffset() {
    if (wakeOffsetMicros < 0)
        wakeOffsetMicros = (playersWoken++ % kWakeSpreadSteps) * kWakeSpreadMicros;
    return wakeOffsetMicros;
}

std::uint64_t streamNowMicros() {
    const StreamClock& clock = mixerClock();
    const std::int64_t frame = clock.frameAtMicros(monotonicMicros());
    return frame <= 0 ? 0 : std::uint64_t(frame) * 1000000 / std::uint64_t(clock.rate());
}

// Returns once the stream has reached deadlineMicros: at the wall time the clock maps it to, and
// once the mixer has truly mixed to within the start latency of it, which a device that stalls
// has not although the mapping says so until it resumes: so the notes queued for the mixer run
// no further ahead of a stalled stream than the latency and a buffer.
void waitForStream(std::uint64_t deadlineMicros) {
    const StreamClock& clock = mixerClock();
    const std::int64_t frame = framesInMicros(deadlineMicros, clock.rate());
    const std::int64_t mixedAtLeast = frame - kStartLatencyFrames;
    const std::int64_t pollMicros = mixerBufferMicros(clock.rate()) / 4;
    for (;;) {
        const std::int64_t now = monotonicMicros();
        const std::int64_t due = clock.microsAtFrame(frame) + wakeOffset();
        if (now + kWakeSlackMicros < due) {
            sleepUntilMonotonic(due);
        } else if (clock.mixedFrames() < mixedAtLeast && !playStopped()) {
            sleepUntilMonotonic(now + pollMicros);  // a device that stopped may never resume
        } else {
            return;
        }
    }
}

// The frame of the last start this player handed over, -1 when none waits to be made.
thread_local std::int64_t lastHandedFrame = -1;

// Hands the start to the mixer's thread, which makes it in the buffer that holds its frame.
bool startOnStream(SimpleSound* sound, const NoteStart& start) {
    const std::int64_t frame = noteFrameAt(start.logicalMicros, mixerClock().rate());
    const bool handed =
        sound->playAt(frame, StartOrder{start.songPosition, start.pass, start.order});
    if (handed) lastHandedFrame = frame;
    return handed;
}

// Waits until the buffer that holds the last start handed over has been mixed: the mixer made the
// start, or refused it and held its line, before it mixed that buffer. Some three buffers at most,
// unless the device stalls or the players are told to stop.
void awaitStreamStarts() {
    const StreamClock& clock = mixerClock();
    const std::int64_t pollMicros = mixerBufferMicros(clock.rate()) / 4;
    while (lastHandedFrame >= 0 && clock.mixedFrames() <= lastHandedFrame && !playStopped()) {
        const std::int64_t now = monotonicMicros();
        sleepUntilMonotonic(std::max(now + pollMicros,
                                     clock.microsAtFrame(lastHandedFrame + clock.bufferFrames())));
    }
    lastHandedFrame = -1;
    readSceneEvents();
}

// Nothing waits for the players.
class StreamPlayClock : public PlayClock {
public:
    std::uint64_t nowMicros() override { return streamNowMicros(); }
    void waitUntilMicros(std::uint64_t deadlineMicros) override { waitForStream(deadlineMicros); }
    bool startNote(SimpleSound* sound, const NoteStart& start) override {
        return startOnStream(sound, start);
    }
    void awaitStarts() override { awaitStreamStarts(); }
};

}  // namespace

PlayClock& streamPlayClock() {
    static StreamPlayClock clock;
    return clock;
}
