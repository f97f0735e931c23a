#include "mixer/scheduled_starts.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <tuple>
#include <vector>

#include "mixer/mix_commands.h"
#include "mixer/mixer_clock.h"
#include "mixer/mixer_settings.h"
#include "mixer/scene_events.h"
#include "mixer/song_levels.h"
#include "sync/mutex.h"

namespace {

struct Scheduled {
    const Mix_Chunk* chunk;
    std::int64_t frame;
    short angle;
    unsigned char distance;
    const std::string* name;
    std::uint32_t soundName;
    StartOrder order;
};

// Held only to add, take or drop entries, never across a start or a print, so the mixer's thread
// waits on it for no more than a player's push.
Mutex queueMutex;
std::vector<Scheduled> queued GUARDED_BY(queueMutex);
std::atomic<int> queuedCount{0};
std::atomic<std::uint64_t> refusedStarts{0};  // counted on the mixer's thread, read by any
std::vector<Scheduled> due;  // the mixer's thread only: the starts of the current buffer

// Starts are made in the order of the frames they begin on, so that each finds ended exactly the
// notes that end by its frame (a start already late begins on the buffer's first frame); starts
// on one frame go by song, pass and note.
struct Earlier {
    std::int64_t bufferStart;

    bool operator()(const Scheduled& a, const Scheduled& b) const {
        const std::int64_t aBegins = std::max(a.frame, bufferStart);
        const std::int64_t bBegins = std::max(b.frame, bufferStart);
        return std::tie(aBegins, a.order.song, a.order.pass, a.order.note, a.frame) <
               std::tie(bBegins, b.order.song, b.order.pass, b.order.note, b.frame);
    }
};

}  // namespace

// The record of a start made or refused; made only when it is wanted or says a line.
void recordStart(const Scheduled& s, const ChunkStart& start) {
    if (start.channel == -1) ++refusedStarts;
    if (start.channel != -1 && !sceneEventsWanted()) return;
    SceneEvent event;
    event.kind = start.channel == -1 ? SceneEventKind::kRefused : SceneEventKind::kNote;
    event.refusal = start.refusal;
    event.angle = s.angle;
    event.distance = s.distance;
    event.song = s.order.song;
    event.pass = s.order.pass;
    event.note = s.order.note;
    event.name = s.soundName;
    event.frame = start.firstFrame;
    event.frames = start.frames;
    recordMixerEvent(event);
}

void scheduleChunk(const Mix_Chunk& chunk, std::int64_t frame, short angle, unsigned char distance,
                   const std::string* name, std::uint32_t soundName, const StartOrder& order) {
    MutexLock lock(queueMutex);
    queued.push_back(Scheduled{&chunk, frame, angle, distance, name, soundName, order});
    queuedCount.store(int(queued.size()));
}

void startDueChunks(void*, Uint8*, int bytes) {
    int channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(nullptr, &format, &channels) == 0) return;
    const int frameBytes = channels * int((format & 0xff) / 8);
    const std::int64_t bufferStart = mixerClock().mixedFrames();
    // The commands steering the mix first, so that they decide this buffer's starts.
    takeMixCommands(bufferStart, bytes / frameBytes);
    if (queuedCount.load() == 0) return;  // most buffers
    // A start is made in the buffer that holds its frame.
    const std::int64_t holds = bytes / frameBytes;
    {
        // Moved out, the others kept in their order, without allocating while no more starts wait
        // than were reserved (mixer_engine.cpp).
        MutexLock lock(queueMutex);
        std::size_t kept = 0;
        for (const Scheduled& s : queued) {
            if (s.frame - bufferStart < holds) {
                due.push_back(s);
            } else {
                queued[kept++] = s;
            }
        }
        queued.resize(kept);
        queuedCount.store(int(kept));
    }
    if (due.size() > 1) std::sort(due.begin(), due.end(), Earlier{bufferStart});
    const bool levelled = songLevelsEnabled();
    for (const Scheduled& s : due) {
        // A song muted, soloed away or stopped goes on in time, but its notes take no channel.
        if (levelled && !songStartsNotes(s.order.song, std::max(s.frame, bufferStart))) continue;
        const ChunkStart start =
            startChunk(*s.chunk, s.frame, s.angle, s.distance, levelled ? s.order.song : -1);
        recordStart(s, start);
    }
    due.clear();
}

void reserveScheduledStarts(std::size_t starts) {
    MutexLock lock(queueMutex);
    queued.reserve(starts);
    due.reserve(starts);
}

void dropScheduledStarts(const Mix_Chunk* chunk, const std::string* name) {
    MutexLock lock(queueMutex);
    queued.erase(std::remove_if(queued.begin(), queued.end(),
                                [&](const Scheduled& s) {
                                    return (chunk == nullptr && name == nullptr) ||
                                           s.chunk == chunk || s.name == name;
                                }),
                 queued.end());
    queuedCount.store(int(queued.size()));
}

int scheduledStarts() { return queuedCount.load(); }

std::uint64_t refusedStartCount() { return refusedStarts.load(); }
