#include "patterns/mixed_clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "mixer/mixer_settings.h"
#include "mixer/scene_events.h"
#include "patterns/song_time.h"
#include "sound/simple_sound.h"

namespace {

struct QueuedStart {
    SimpleSound* sound;
    NoteStart start;
};

// How far ahead of the mix the players may run, in buffers. A player that reaches a rest ending
// beyond it sleeps until the mix has reached that rest's end, and then plays on to the new
// horizon in one go: the fewer times a player is woken, the faster the render.
constexpr std::uint64_t kLookaheadBuffers = 128;
// Players woken at the start of a buffer settle again within microseconds: looking for that for a
// while costs less than sleeping and being woken.
constexpr std::chrono::microseconds kSpinBefore{50};

std::mutex mutex;
// Each waiting player sleeps on a condition of its own, so the mixer's thread wakes exactly the
// players whose time has come and no others.
thread_local std::condition_variable timeMoved;
std::condition_variable playersSettledCondition;  // the mixer's thread waits on it
std::atomic<bool> settledSignal{false};
int expectedPlayers = 0;
int endedPlayers = 0;
std::uint64_t lastEndMicros = 0;  // the latest logical time at which a song ended
int mixerRate = 1;
std::uint64_t lookaheadMicros = 0;
std::atomic<std::uint64_t> nowMicros{0};  // written with the mutex held, read without
// One per player waiting in a rest: its deadline and its condition.
std::multimap<std::uint64_t, std::condition_variable*> waitingDeadlines;
std::vector<QueuedStart> queued;
std::vector<QueuedStart> due;  // the mixer's thread only: the starts of the current buffer
constexpr std::size_t kReservedDue = 4096;
bool released = false;
StartNote startDue = nullptr;
// The songs' events the players made, held for the mixer's thread (recordSongEvent below).
std::vector<SceneEvent> heldEvents;
std::vector<SceneEvent> dueEvents;  // the mixer's thread only

bool playSound(SimpleSound* sound, const NoteStart&) { return sound->play(); }

// Every player is waiting for a time after now, or has ended. With the mutex held.
bool playersSettled() {
    return endedPlayers + int(waitingDeadlines.size()) >= expectedPlayers &&
           (waitingDeadlines.empty() || waitingDeadlines.begin()->first > nowMicros);
}

// With the mutex held: the mixer's thread may be looking at settledSignal or sleeping.
void signalSettledWhenSo() {
    if (!playersSettled()) return;
    settledSignal.store(true, std::memory_order_release);
    playersSettledCondition.notify_one();
}

std::uint64_t mixedNowMicros() { return nowMicros.load(std::memory_order_acquire); }

// A player whose song was told to stop waits no more: its rests pass at once (song_time.h).
void waitForMixedTime(std::uint64_t deadlineMicros) {
    std::unique_lock<std::mutex> lock(mutex);
    if (released || songStopped() || deadlineMicros <= nowMicros + lookaheadMicros) return;
    const auto entry = waitingDeadlines.emplace(deadlineMicros, &timeMoved);
    signalSettledWhenSo();
    timeMoved.wait(lock, [&] { return released || songStopped() || nowMicros >= deadlineMicros; });
    waitingDeadlines.erase(entry);
}

// A song stopped has its starts after the stop dropped (dropMixedStarts): none comes after.
bool queueNoteStart(SimpleSound* sound, const NoteStart& start) {
    std::lock_guard<std::mutex> lock(mutex);
    if (released || songStopped()) return false;
    queued.push_back(QueuedStart{sound, start});
    return true;
}

// The players make their records while the mixer's thread waits for them, in whatever order their
// threads run; held, they are recorded at the start of a buffer in the songs' order, so that a
// render's records come in one order. A song's end waits for the first buffer after its frame,
// where its last note has been recorded.
void holdSongEvent(const SceneEvent& event) {
    std::lock_guard<std::mutex> lock(mutex);
    heldEvents.push_back(event);
}

bool bySong(const SceneEvent& a, const SceneEvent& b) { return a.song < b.song; }

// With the mutex held: the held events due at the buffer that begins at framesMixed (every one
// for kAllHeld), in the songs' order.
constexpr std::uint64_t kAllHeld = ~std::uint64_t{0};
void takeDueEvents(std::uint64_t framesMixed, std::vector<SceneEvent>* events) {
    events->clear();
    std::size_t kept = 0;
    for (const SceneEvent& event : heldEvents) {
        if (event.kind != SceneEventKind::kSongEnd || framesMixed == kAllHeld ||
            event.frame < std::int64_t(framesMixed)) {
            events->push_back(event);
        } else {
            heldEvents[kept++] = event;
        }
    }
    heldEvents.resize(kept);
    // Stable, and in place: std::stable_sort would allocate on the mixer's thread. A buffer holds
    // few songs' events.
    for (std::size_t i = 1; i < events->size(); ++i) {
        const SceneEvent event = (*events)[i];
        std::size_t at = i;
        for (; at > 0 && bySong(event, (*events)[at - 1]); --at) (*events)[at] = (*events)[at - 1];
        (*events)[at] = event;
    }
}

void countEndedSong(std::uint64_t endMicros) {
    std::lock_guard<std::mutex> lock(mutex);
    ++endedPlayers;
    lastEndMicros = std::max(lastEndMicros, endMicros);
    signalSettledWhenSo();
}

// Players run far ahead of the mix: a song's last notes start long after it is done, and the
// lines of refused ones come from the render's own loop, so awaitStarts waits for nothing.
class MixedPlayClock : public PlayClock {
public:
    std::uint64_t nowMicros() override { return mixedNowMicros(); }
    void waitUntilMicros(std::uint64_t deadlineMicros) override {
        waitForMixedTime(deadlineMicros);
    }
    bool startNote(SimpleSound* sound, const NoteStart& start) override {
        return queueNoteStart(sound, start);
    }
    void songEnded(std::uint64_t endMicros) override { countEndedSong(endMicros); }
    void recordSongEvent(const SceneEvent& event) override { holdSongEvent(event); }
};

// Wakes the players whose rest has ended by now and waits until every player has settled again.
// With the mutex held in lock.
void settlePlayers(std::unique_lock<std::mutex>& lock) {
    bool woke = false;
    for (auto waiting = waitingDeadlines.begin();
         waiting != waitingDeadlines.end() && waiting->first <= nowMicros; ++waiting) {
        waiting->second->notify_one();
        woke = true;
    }
    if (woke) {
        settledSignal = false;
        lock.unlock();
        const auto until = std::chrono::steady_clock::now() + kSpinBefore;
        int spins = 0;
        while (!settledSignal.load(std::memory_order_acquire) &&
               (++spins % 64 != 0 || std::chrono::steady_clock::now() < until)) {
            std::this_thread::yield();
        }
        lock.lock();
    }
    playersSettledCondition.wait(lock, [] { return released || playersSettled(); });
}

}  // namespace

PlayClock& startMixedClock(int players, int rate, StartNote start) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        expectedPlayers = players;
        endedPlayers = 0;
        lastEndMicros = 0;
        mixerRate = rate > 0 ? rate : 1;
        lookaheadMicros = kLookaheadBuffers * mixerBufferMicros(mixerRate);
        nowMicros = 0;
        waitingDeadlines.clear();
        queued.clear();
        heldEvents.clear();
        // The mixer's thread takes the starts and events due into these without allocating (its
        // rules: mixer/mixer_engine.h) while no more are due in one buffer.
        due.reserve(kReservedDue);
        dueEvents.reserve(kReservedDue);
        released = false;
        startDue = start != nullptr ? start : playSound;
    }
    static MixedPlayClock clock;
    return clock;
}

void setMixedPlayers(int players) {
    std::lock_guard<std::mutex> lock(mutex);
    expectedPlayers = players;
    signalSettledWhenSo();
}

void changeMixedPlayers(int change) {
    std::lock_guard<std::mutex> lock(mutex);
    expectedPlayers += change;
    signalSettledWhenSo();
}

void dropMixedStarts(int songPosition, std::uint64_t afterMicros) {
    std::lock_guard<std::mutex> lock(mutex);
    queued.erase(std::remove_if(queued.begin(), queued.end(),
                                [&](const QueuedStart& q) {
                                    return q.start.songPosition == songPosition &&
                                           q.start.logicalMicros > afterMicros;
                                }),
                 queued.end());
}

void wakeMixedPlayers() {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& waiting : waitingDeadlines) waiting.second->notify_one();
}

int beginMixedBuffer(std::uint64_t framesMixed) {
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Rounded down, so that a time counts as reached exactly when the buffer starts at or
        // after it.
        nowMicros = framesMixed * 1000000 / std::uint64_t(mixerRate);
        settlePlayers(lock);
        if (released) return 0;
        takeDueEvents(framesMixed, &dueEvents);
        // The starts due now; players running ahead queued later ones too.
        const auto later = std::partition(queued.begin(), queued.end(), [](const QueuedStart& q) {
            return q.start.logicalMicros <= nowMicros;
        });
        due.assign(queued.begin(), later);
        queued.erase(queued.begin(), later);
    }
    std::sort(due.begin(), due.end(), [](const QueuedStart& a, const QueuedStart& b) {
        return std::tie(a.start.songPosition, a.start.pass, a.start.order) <
               std::tie(b.start.songPosition, b.start.pass, b.start.order);
    });
    for (const SceneEvent& event : dueEvents) recordMixerEvent(event);
    dueEvents.clear();
    const int started = int(due.size());
    for (QueuedStart& start : due) startDue(start.sound, start.start);
    due.clear();
    return started;
}

bool mixedClockPlayersDone() {
    std::lock_guard<std::mutex> lock(mutex);
    return endedPlayers >= expectedPlayers && queued.empty() && nowMicros >= lastEndMicros;
}

void releaseMixedClock() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    queued.clear();
    for (auto& waiting : waitingDeadlines) waiting.second->notify_one();
    playersSettledCondition.notify_all();
}

void recordHeldSongEvents(std::int64_t endFrame) {
    std::vector<SceneEvent> ends;
    {
        std::lock_guard<std::mutex> lock(mutex);
        takeDueEvents(kAllHeld, &ends);
    }
    for (SceneEvent& event : ends) {
        event.frame = std::min(event.frame, endFrame);
        recordSceneEvent(event);
    }
}
