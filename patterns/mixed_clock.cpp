#include "patterns/mixed_clock.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "sound/simple_sound.h"

namespace {

struct QueuedStart {
    SimpleSound* sound;
    NoteStart start;
};

std::mutex mutex;
std::condition_variable timeMoved;    // the players wait on it
std::condition_variable playerWaits;  // the mixer's thread waits on it
int expectedPlayers = 0;
int endedPlayers = 0;
int mixerRate = 1;
std::uint64_t nowMicros = 0;
std::multiset<std::uint64_t> waitingDeadlines;  // one per player waiting in a rest
std::vector<QueuedStart> queued;
std::vector<QueuedStart> due;  // the mixer's thread only: the starts of the current buffer
bool released = false;
StartNote startDue = nullptr;

bool playSound(SimpleSound* sound, const NoteStart&) { return sound->play(); }

std::uint64_t mixedNowMicros() {
    std::lock_guard<std::mutex> lock(mutex);
    return nowMicros;
}

void waitForMixedTime(std::uint64_t deadlineMicros) {
    std::unique_lock<std::mutex> lock(mutex);
    if (released || deadlineMicros <= nowMicros) return;
    const auto entry = waitingDeadlines.insert(deadlineMicros);
    playerWaits.notify_one();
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
    playerWaits.notify_one();
}

// Every player is waiting for a time after now, or has ended.
bool playersSettled() {
    return endedPlayers + int(waitingDeadlines.size()) >= expectedPlayers &&
           (waitingDeadlines.empty() || *waitingDeadlines.begin() > nowMicros);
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
        if (!waitingDeadlines.empty() && *waitingDeadlines.begin() <= nowMicros) {
            timeMoved.notify_all();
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
    timeMoved.notify_all();
    playerWaits.notify_all();
}

void stopMixedClock() { setPlayClock(livePlayClock()); }
