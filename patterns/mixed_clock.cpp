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

#include "sound/simple_sound.h"

namespace {

struct QueuedStart {
    SimpleSound* sound;
    NoteStart start;
};

std::mutex mutex;
// Each waiting player sleeps on a condition of its own, so the mixer's thread wakes exactly the
// players whose time has come and no others.
thread_local std::condition_variable timeMoved;
std::condition_variable playerWaits;  // the mixer's thread waits on it
int expectedPlayers = 0;
int endedPlayers = 0;
int mixerRate = 1;
std::uint64_t nowMicros = 0;
// One per player waiting in a rest: its deadline and its condition.
std::multimap<std::uint64_t, std::condition_variable*> waitingDeadlines;
std::vector<QueuedStart> queued;
std::vector<QueuedStart> due;  // the mixer's thread only: the starts of the current buffer
bool released = false;
std::atomic<bool> settledSignal{false};
constexpr std::chrono::microseconds kSpinBefore{50};
StartNote startDue = nullptr;

bool playSound(SimpleSound* sound, const NoteStart&) { return sound->play(); }

// Every player is waiting for a time after now, or has ended. With the mutex held.
bool playersSettled() {
    return endedPlayers + int(waitingDeadlines.size()) >= expectedPlayers &&
           (waitingDeadlines.empty() || waitingDeadlines.begin()->first > nowMicros);
}

// With the mutex held: the mixer's thread may be looking at settledSignal or sleeping.
void signalSettled() {
    settledSignal.store(true, std::memory_order_release);
    playerWaits.notify_one();
}

std::uint64_t mixedNowMicros() {
    std::lock_guard<std::mutex> lock(mutex);
    return nowMicros;
}

void waitForMixedTime(std::uint64_t deadlineMicros) {
    std::unique_lock<std::mutex> lock(mutex);
    if (released || deadlineMicros <= nowMicros) return;
    const auto entry = waitingDeadlines.emplace(deadlineMicros, &timeMoved);
    if (playersSettled()) signalSettled();
    timeMoved.wait(lock, [&] { return released || nowMicros >= deadlineMicros; });
    waitingDeadlines.erase(entry);
}

bool queueNoteStart(SimpleSound* sound, const NoteStart& start) {
    std::lock_guard<std::mutex> lock(mutex);
    if (released) return false;
    queued.push_back(QueuedStart{sound, start});
    return true;
}

void countEndedSong() {
    std::lock_guard<std::mutex> lock(mutex);
    ++endedPlayers;
    if (playersSettled()) signalSettled();
}

}  // namespace

void startMixedClock(int players, int rate, StartNote start) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        expectedPlayers = players;
        endedPlayers = 0;
        mixerRate = rate > 0 ? rate : 1;
        nowMicros = 0;
        waitingDeadlines.clear();
        queued.clear();
        released = false;
        startDue = start != nullptr ? start : playSound;
    }
    setPlayClock(PlayClock{mixedNowMicros, waitForMixedTime, queueNoteStart, countEndedSong});
}

void setMixedPlayers(int players) {
    std::lock_guard<std::mutex> lock(mutex);
    expectedPlayers = players;
    playerWaits.notify_one();
}

int beginMixedBuffer(std::uint64_t framesMixed) {
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Rounded down, so that a deadline counts as reached exactly when the buffer starts at or
        // after it.
        nowMicros = framesMixed * 1000000 / std::uint64_t(mixerRate);
        bool woke = false;
        for (auto waiting = waitingDeadlines.begin();
             waiting != waitingDeadlines.end() && waiting->first <= nowMicros; ++waiting) {
            waiting->second->notify_one();
            woke = true;
        }
        // Players woken here settle again within microseconds: looking again for a while costs
        // less than sleeping and being woken.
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
        playerWaits.wait(lock, [] { return released || playersSettled(); });
        if (released) return 0;
        due.swap(queued);
    }
    std::sort(due.begin(), due.end(), [](const QueuedStart& a, const QueuedStart& b) {
        return std::tie(a.start.songPosition, a.start.pass, a.start.order) <
               std::tie(b.start.songPosition, b.start.pass, b.start.order);
    });
    const int started = int(due.size());
    for (QueuedStart& start : due) startDue(start.sound, start.start);
    due.clear();
    return started;
}

bool mixedClockPlayersDone() {
    std::lock_guard<std::mutex> lock(mutex);
    return endedPlayers >= expectedPlayers && queued.empty();
}

void releaseMixedClock() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    queued.clear();
    for (auto& waiting : waitingDeadlines) waiting.second->notify_one();
    playerWaits.notify_all();
}

void stopMixedClock() { setPlayClock(livePlayClock()); }
