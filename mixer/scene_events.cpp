#include "mixer/scene_events.h"

#include <sched.h>
#include <time.h>

#include <atomic>
#include <mutex>
#include <string>

#include "mixer/event_ring.h"
#include "mixer/main_thread_wake.h"
#include "mixer/mixer_clock.h"
#include "mixer/scene_names.h"
#include "sync/mutex.h"
#include "text/console_lines.h"

namespace {

// Some seconds of a dense scene's notes for the mixer's thread; the other threads record a few
// events a second.
EventRing<SceneEvent, 8192> mixerRing;
EventRing<SceneEvent, 2048> otherRing;
Mutex otherProducers;  // the producers of otherRing take turns; never the mixer's thread

std::atomic<std::uint64_t> nextSequence{0};
std::atomic<std::uint64_t> dropped{0};
// Set by the first drop since the last report, which wakes the main thread to read and report.
std::atomic<bool> dropsToReport{false};

std::atomic<bool> wanted{false};                          // a reader is attached
std::atomic<EventPace> pace{EventPace::kDropWhenBehind};  // kWaitForReader when one asks it
// Per reader: its wake and context, read by the threads that record, and its pace.
std::atomic<void (*)(void*)> wakeReader[kMaxSceneEventReaders] = {};
std::atomic<void*> readerContext[kMaxSceneEventReaders] = {};

Mutex readMutex;  // readers take turns
SceneEventReader reader[kMaxSceneEventReaders] GUARDED_BY(readMutex) = {};
EventPace readerPace[kMaxSceneEventReaders] GUARDED_BY(readMutex) = {};
std::uint64_t droppedReported GUARDED_BY(readMutex) = 0;
bool droppedSaid GUARDED_BY(readMutex) = false;

// What the console says of a record: a refused note's line.
bool saysLine(const SceneEvent& event) { return event.kind == SceneEventKind::kRefused; }

// What the record's making sets in motion: the main thread prints a refusal's line at once, and
// the reader is woken.
void wakeReaders() {
    for (int r = 0; r < kMaxSceneEventReaders; ++r)
        if (void (*wake)(void*) = wakeReader[r].load()) wake(readerContext[r].load());
}

void recorded(const SceneEvent& event) {
    if (saysLine(event)) wakeMainThread();
    wakeReaders();
}

// The reader fell behind: the record is counted, and the first drop since the last report wakes
// the main thread, whose read reports it while the stalled reader cannot.
void drop() {
    ++dropped;
    if (!dropsToReport.exchange(true)) wakeMainThread();
}

// A render's mixer waits for the reader to make room: a tenth of a millisecond at a time, the
// reader woken each time.
void waitForRoom() {
    wakeReaders();
    const timespec pause = {0, 100000};
    nanosleep(&pause, nullptr);
}

void printLineOf(const SceneEvent& event) {
    printLine(sceneNameText(event.name) +
              " : Unable to play channel : " + refusalText(event.refusal));
}

void handOut(const SceneEvent& event) REQUIRES(readMutex) {
    if (saysLine(event)) printLineOf(event);
    for (int r = 0; r < kMaxSceneEventReaders; ++r)
        if (reader[r] != nullptr) reader[r](readerContext[r].load(), event);
}

// The drops since the last report, as a record of their own, said once on standard error.
void reportDrops() REQUIRES(readMutex) {
    dropsToReport = false;
    const std::uint64_t total = dropped.load();
    if (total == droppedReported) return;
    SceneEvent drop;
    drop.kind = SceneEventKind::kDropped;
    drop.frame = mixerClock().mixedFrames();
    drop.counts[0] = std::uint32_t(total - droppedReported);
    droppedReported = total;
    if (!droppedSaid) {
        droppedSaid = true;
        printErrorLine(
            "quellvar: the scene's events came faster than they were read: some were dropped "
            "(the events file counts them)");
    }
    for (int r = 0; r < kMaxSceneEventReaders; ++r)
        if (reader[r] != nullptr) reader[r](readerContext[r].load(), drop);
}

// What the readers attached ask of a record that finds its ring full. Under readMutex.
void updatePace() REQUIRES(readMutex) {
    bool any = false;
    bool waits = false;
    for (int r = 0; r < kMaxSceneEventReaders; ++r) {
        if (reader[r] == nullptr) continue;
        any = true;
        waits = waits || readerPace[r] == EventPace::kWaitForReader;
    }
    pace = waits ? EventPace::kWaitForReader : EventPace::kDropWhenBehind;
    wanted = any;
}

void readRings() REQUIRES(readMutex) {
    for (;;) {
        const SceneEvent* mixed = mixerRing.front();
        const SceneEvent* other = otherRing.front();
        if (mixed == nullptr && other == nullptr) break;
        if (other == nullptr || (mixed != nullptr && mixed->sequence < other->sequence)) {
            handOut(*mixed);
            mixerRing.pop();
        } else {
            handOut(*other);
            otherRing.pop();
        }
    }
    reportDrops();
}

}  // namespace

const char* refusalText(NoteRefusal refusal) {
    switch (refusal) {
        case NoteRefusal::kNone:
            return "";
        case NoteRefusal::kNoFreeChannel:
            return "No free channels available";
        case NoteRefusal::kNullChunk:
            return "Tried to play a NULL chunk";
    }
    return "";
}

void recordMixerEvent(const SceneEvent& event) {
    SceneEvent made = event;
    made.sequence = nextSequence.fetch_add(1);
    while (!mixerRing.push(made)) {
        if (pace.load() != EventPace::kWaitForReader || !wanted.load()) {
            drop();
            return;
        }
        waitForRoom();
    }
    recorded(made);
}

void recordSceneEvent(const SceneEvent& event) {
    {
        MutexLock turn(otherProducers);
        SceneEvent made = event;
        made.sequence = nextSequence.fetch_add(1);
        if (!otherRing.push(made)) {
            drop();
            return;
        }
    }
    recorded(event);
}

bool sceneEventsWanted() { return wanted.load(std::memory_order_relaxed); }

bool attachSceneEventReader(SceneEventReader read, void (*wake)(void*), void* context,
                            EventPace readPace) {
    MutexLock lock(readMutex);
    for (int r = 0; r < kMaxSceneEventReaders; ++r) {
        if (reader[r] != nullptr) continue;
        readerContext[r] = context;
        readerPace[r] = readPace;
        wakeReader[r] = wake;
        reader[r] = read;
        updatePace();
        return true;
    }
    return false;
}

void detachSceneEventReader(SceneEventReader read) {
    MutexLock lock(readMutex);
    for (int r = 0; r < kMaxSceneEventReaders; ++r) {
        if (reader[r] != read) continue;
        reader[r] = nullptr;
        wakeReader[r] = nullptr;
        readerContext[r] = nullptr;
    }
    updatePace();
}

void readSceneEvents() {
    MutexLock lock(readMutex);
    readRings();
}

bool tryReadSceneEvents() {
    if (!readMutex.try_lock()) return false;
    readRings();
    readMutex.unlock();
    return true;
}

void countDroppedEvents(std::uint32_t count) {
    dropped += count;
    dropsToReport = true;  // said by the read under way
}

std::uint64_t droppedSceneEvents() { return dropped.load(); }
