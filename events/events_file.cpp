#include "events/events_file.h"

#include <fcntl.h>
#include <poll.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "events/event_json.h"
#include "mixer/mixer_clock.h"
#include "mixer/mixer_settings.h"
#include "mixer/monotonic_time.h"
#include "sync/mutex.h"
#include "text/console_lines.h"

namespace {

// How far the writer may fall behind before records are dropped (live) or a render's reading
// waits: some seconds of a dense scene.
constexpr std::size_t kPendingLimit = 16384;
// The writer looks for records at least this often, even when no record woke it.
constexpr long kPollNanos = 100 * 1000 * 1000;

// One file at a time. Lives as long as the process: a producer may still be posting its wake
// while the file closes.
struct Writer {
    int fd = -1;  // the writer thread's between open and close
    std::string path;
    EventLineClock clock;
    EventPace pace = EventPace::kDropWhenBehind;
    std::thread thread;
    sem_t wake;
    std::atomic<bool> stopping{false};
    std::atomic<bool> failed{false};

    Mutex pendingMutex;
    std::condition_variable roomMade;
    std::vector<SceneEvent> pending GUARDED_BY(pendingMutex);  // read, not yet written

    Writer() { sem_init(&wake, 0, 0); }
};

Writer writer;
bool writeFailed = false;  // main thread
thread_local bool onWriterThread = false;

void wakeWriter(void*) { sem_post(&writer.wake); }

// The reader's side, on whichever thread reads the events: the record joins the pending ones. A
// render's reading waits for room, except on the writer's own thread, which makes the room.
void takeEvent(void*, const SceneEvent& event) {
    MutexLock lock(writer.pendingMutex);
    if (writer.failed) return;
    if (writer.pending.size() >= kPendingLimit) {
        const bool mayWait = writer.pace == EventPace::kWaitForReader && !onWriterThread;
        if (!mayWait) {
            countDroppedEvents(1);
            return;
        }
        writer.roomMade.wait(lock.native(), []() REQUIRES(writer.pendingMutex) {
            return writer.pending.size() < kPendingLimit || writer.failed || writer.stopping;
        });
    }
    writer.pending.push_back(event);
}

std::int64_t wallMicrosAt(std::int64_t frame) {
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t wallNow = std::int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    return wallNow + (mixerClock().microsAtFrame(frame) - monotonicMicros());
}

// All of text, or false with errno set. The file is open without blocking, so that a reader at
// the end of a pipe that stops reading holds up the writer only until the file is closed.
bool writeAll(const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(writer.fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) {
            pollfd ready = {writer.fd, POLLOUT, 0};
            if (poll(&ready, 1, int(kPollNanos / 1000000)) == 0 && writer.stopping) {
                errno = EPIPE;  // closing, and the reader still takes nothing
                return false;
            }
            continue;
        }
        if (count <= 0) {
            if (count == 0) errno = EIO;
            return false;
        }
        written += std::size_t(count);
    }
    return true;
}

// A failed write ends the file: said once, the writer detached, so the scene plays on without it.
void stopOnFailure(int error) {
    {
        MutexLock lock(writer.pendingMutex);
        writer.failed = true;
        writer.pending.clear();
    }
    writer.roomMade.notify_all();
    printErrorLine("quellvar: cannot write the events to " + writer.path + " (" +
                   std::strerror(error) + "): the file stops here, and the scene plays on");
    detachSceneEventReader(takeEvent);
}

void writeEvents() {
    onWriterThread = true;
    std::vector<SceneEvent> batch;
    batch.reserve(kPendingLimit);
    std::string text;
    for (;;) {
        timespec until = {};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_nsec += kPollNanos;
        if (until.tv_nsec >= 1000000000) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000;
        }
        while (sem_timedwait(&writer.wake, &until) != 0 && errno == EINTR) {
        }
        while (sem_trywait(&writer.wake) == 0) {  // one pass takes every wake so far
        }
        const bool last = writer.stopping;
        // Another reader fills the pending records meanwhile, and may be waiting for room.
        if (last) {
            readSceneEvents();
        } else {
            tryReadSceneEvents();
        }
        {
            MutexLock lock(writer.pendingMutex);
            batch.swap(writer.pending);
        }
        writer.roomMade.notify_all();
        if (!writer.failed && !batch.empty()) {
            text.clear();
            for (const SceneEvent& event : batch) {
                text += eventJsonLine(event, writer.clock);
                text += '\n';
            }
            if (!writeAll(text)) stopOnFailure(errno);
        }
        batch.clear();
        if (last) return;
    }
}

}  // namespace

bool openEventsFile(const std::string& path, EventPace pace, bool wallClock, std::string* error) {
    closeEventsFile();
    // A file size limit then fails a write with its reason instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    writer.fd = fd;
    writer.path = path;
    writer.clock.rate = openedMixerRate();
    writer.clock.wallMicrosAt = wallClock ? wallMicrosAt : nullptr;
    writer.pace = pace;
    writer.stopping = false;
    writer.failed = false;
    {
        MutexLock lock(writer.pendingMutex);  // no other thread reads yet; the analysis asks it
        writer.pending.clear();
        writer.pending.reserve(kPendingLimit);
    }
    while (sem_trywait(&writer.wake) == 0) {
    }
    try {
        writer.thread = std::thread(writeEvents);
    } catch (const std::system_error& failure) {
        // As a write that failed at the first line: said once, and the scene plays without it.
        close(fd);
        writer.fd = -1;
        writeFailed = true;
        printErrorLine("quellvar: the events file " + path + " is off: its writer's thread " +
                       "cannot start: " + failure.what() + "; the scene plays on");
        return true;
    }
    attachSceneEventReader(takeEvent, wakeWriter, nullptr, pace);
    return true;
}

void closeEventsFile() {
    if (writer.fd < 0) return;
    writer.stopping = true;
    writer.roomMade.notify_all();
    sem_post(&writer.wake);
    writer.thread.join();
    detachSceneEventReader(takeEvent);
    if (writer.failed) writeFailed = true;
    if (close(writer.fd) != 0 && !writer.failed) {
        printErrorLine("quellvar: cannot write the events to " + writer.path + " (" +
                       std::strerror(errno) + ")");
        writeFailed = true;
    }
    writer.fd = -1;
}

bool eventsWriteFailed() { return writeFailed; }
