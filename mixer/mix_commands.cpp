#include "mixer/mix_commands.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <utility>

#include "mixer/event_ring.h"
#include "mixer/mix_level.h"
#include "mixer/song_levels.h"
#include "sync/mutex.h"

namespace {

// Far more than a burst of messages between two buffers: a full queue refuses a command, it never
// waits.
constexpr std::size_t kQueued = 1024;

EventRing<MixCommand, kQueued> queued;
EventRing<TakenCommand, kQueued> taken;
Mutex sending;  // senders take turns; the mixer's thread never takes it
Mutex reading;  // so do the readers of what was taken
std::uint64_t sentCount GUARDED_BY(sending) = 0;
std::atomic<std::uint64_t> poppedCount{0};  // moved by the mixer's thread

// A replay's commands; swapped in under the audio lock, read by the mixer's thread.
std::vector<MixCommand> scheduled;
std::size_t nextScheduled = 0;

std::atomic<void (*)()> takenWake{nullptr};
bool tookAny = false;  // the mixer's thread's: a command of this buffer was handed back
// INT64_MIN until the scene begins: a replay's commands wait for it, and a command taken before it
// is stamped with frame 0.
constexpr std::int64_t kNoOrigin = INT64_MIN;
std::atomic<std::int64_t> sceneOrigin{kNoOrigin};

// The commands handed back, counted by the mixer's thread, and those said carried out; a render's
// mixer waits on the condition for the second to reach the first.
std::atomic<std::uint64_t> handedBack{0};
Mutex carrying;
std::condition_variable carriedOut;
std::uint64_t carriedCount GUARDED_BY(carrying) = 0;
bool carryingReleased GUARDED_BY(carrying) = false;

// command.frame counts from the scene's origin; origin is where that lies in the stream.
void carryOut(const MixCommand& command, std::int64_t bufferStart, std::int64_t origin) {
    if (origin == kNoOrigin) origin = bufferStart;
    const std::int64_t frame =
        command.frame == kWhenTaken ? bufferStart : std::max(command.frame + origin, bufferStart);
    if (command.kind == MixCommandKind::kMixGain) {
        steerMixGain(command.factor, frame - bufferStart, command.rampFrames);
    } else if (command.kind != MixCommandKind::kNothing) {
        steerSong(command, frame);
    }
    if (!command.handBack) return;
    // A reader that fell a whole queue behind loses the stamp, not the command.
    if (taken.push(TakenCommand{command.id, std::max<std::int64_t>(frame - origin, 0)})) {
        handedBack.fetch_add(1, std::memory_order_relaxed);
        tookAny = true;
    }
}

}  // namespace

bool sendMixCommands(const MixCommand* commands, std::size_t count) {
    MutexLock lock(sending);
    // Room for all is made sure of first, so that a command of several songs is never cut.
    const std::uint64_t waiting = sentCount - poppedCount.load(std::memory_order_acquire);
    if (count > kQueued - waiting) return false;
    for (std::size_t i = 0; i < count; ++i) queued.push(commands[i]);
    sentCount += count;
    return true;
}

void setSceneOriginFrame(std::int64_t streamFrame) {
    sceneOrigin.store(streamFrame, std::memory_order_relaxed);
}

std::int64_t sceneOriginFrame() {
    const std::int64_t origin = sceneOrigin.load(std::memory_order_relaxed);
    return origin == kNoOrigin ? 0 : origin;
}

void scheduleMixCommands(std::vector<MixCommand> commands) {
    SDL_LockAudio();
    scheduled.swap(commands);
    nextScheduled = 0;
    SDL_UnlockAudio();
}

void resetMixCommands() {
    SDL_LockAudio();
    {
        MutexLock lock(sending);
        while (queued.front() != nullptr) {
            queued.pop();
            ++poppedCount;
        }
    }
    {
        MutexLock lock(reading);
        while (taken.front() != nullptr) taken.pop();
    }
    scheduled.clear();
    nextScheduled = 0;
    sceneOrigin = kNoOrigin;
    resetSongLevels();
    handedBack = 0;
    {
        MutexLock lock(carrying);
        carriedCount = 0;
        carryingReleased = false;
    }
    SDL_UnlockAudio();
}

void takeMixCommands(std::int64_t bufferStart, std::int64_t frames) {
    beginSongLevelsBuffer(bufferStart);
    // The queue's commands (a replay's come on their frames, which a render never waits for)
    // first, then the replay's due in this buffer, in the order of their frames.
    const std::int64_t origin = sceneOrigin.load(std::memory_order_relaxed);
    const std::int64_t end = bufferStart + frames;
    while (const MixCommand* command = queued.front()) {
        if (command->frame != kWhenTaken && (origin == kNoOrigin || command->frame + origin >= end))
            break;
        const MixCommand copy = *command;
        queued.pop();
        poppedCount.fetch_add(1, std::memory_order_release);
        carryOut(copy, bufferStart, origin);
    }
    while (origin != kNoOrigin && nextScheduled < scheduled.size() &&
           scheduled[nextScheduled].frame + origin < end) {
        carryOut(scheduled[nextScheduled++], bufferStart, origin);
    }
    // One wake for the buffer's commands, however many.
    if (tookAny) {
        tookAny = false;
        if (void (*wake)() = takenWake.load()) wake();
    }
}

bool nextTakenCommand(TakenCommand* command) {
    MutexLock lock(reading);
    const TakenCommand* front = taken.front();
    if (front == nullptr) return false;
    *command = *front;
    taken.pop();
    return true;
}

void setTakenCommandWake(void (*wake)()) { takenWake.store(wake); }

void commandCarriedOut() {
    {
        MutexLock lock(carrying);
        ++carriedCount;
    }
    carriedOut.notify_all();
}

void awaitCommandsCarriedOut() {
    const std::uint64_t handed = handedBack.load(std::memory_order_relaxed);
    MutexLock lock(carrying);
    carriedOut.wait(lock.native(), [&]() REQUIRES(carrying) {
        return carryingReleased || carriedCount >= handed;
    });
}

void releaseCommandWaits() {
    {
        MutexLock lock(carrying);
        carryingReleased = true;
    }
    carriedOut.notify_all();
}
