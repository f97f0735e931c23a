#include "mixer/pipe_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "mixer/main_thread_wake.h"
#include "mixer/monotonic_time.h"

namespace {

// How long one wait for room in a full pipe lasts before the writer looks again.
constexpr int kPollMillis = 20;
// A pipe full this long, with nothing taken out of it, has lost its reader. Readers take the mix
// as it plays, a few hundredths of a second at a time.
constexpr std::int64_t kStalledMicros = 500000;
// A reader that takes the mix at its own steady pace (a server reading a chunk every 20 ms) and
// finds the pipe empty plays silence in its place, and everything after comes late; so each
// reader's first tenth of a second is silence, which the pipe then holds as a margin against the
// jitter of both sides.
constexpr int kMarginDivisor = 10;
// Frames dropped for a reader that does not keep up are said at most this often.
constexpr std::int64_t kDropNewsMicros = 10 * 1000000;

}  // namespace

PipeOutput::PipeOutput(std::string path, int channels, int rate)
    : path(std::move(path)), frameBytes(std::size_t(channels) * sizeof(short)), rate(rate) {}

PipeOutput::~PipeOutput() {
    if (descriptor != -1) ::close(descriptor);
}

std::string PipeOutput::seconds(std::uint64_t frames) const {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", double(frames) / double(rate));
    return text;
}

void PipeOutput::say(std::string line) {
    {
        std::lock_guard<std::mutex> lock(newsMutex);
        news.push_back(std::move(line));
    }
    wakeMainThread();
}

std::vector<std::string> PipeOutput::takeNews() {
    std::lock_guard<std::mutex> lock(newsMutex);
    return std::move(news);
}

// Opening for reading and writing never waits for the other side (Linux keeps a pipe so opened
// working without one).
bool PipeOutput::open() {
    descriptor = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (descriptor != -1) {
        say("waiting for a reader of " + path + "; the scene plays on");
        saidCannotOpen = false;
        return true;
    }
    if (!saidCannotOpen)
        say("cannot open " + path + ": " + std::strerror(errno) + "; trying again");
    saidCannotOpen = true;
    return false;
}

int PipeOutput::bytesQueued() const {
    int queued = 0;
    return ioctl(descriptor, FIONREAD, &queued) == 0 ? queued : 0;
}

// Takes back out what nobody read.
void PipeOutput::drain() {
    char discard[65536];
    while (::read(descriptor, discard, sizeof discard) > 0) {
    }
}

void PipeOutput::dropUnread(std::uint64_t count) { unreadSinceReader += count; }

// Writes all of bytes, waiting while the reader makes room; false when the pipe stayed full with
// nothing taken out for too long, or the capture stops.
bool PipeOutput::writeAll(const char* bytes, std::size_t length) {
    std::size_t written = 0;
    std::int64_t lastMoved = monotonicMicros();
    int queued = bytesQueued();
    while (written < length) {
        const ssize_t wrote = ::write(descriptor, bytes + written, length - written);
        if (wrote > 0) {
            written += std::size_t(wrote);
            lastMoved = monotonicMicros();
            continue;
        }
        if (wrote == -1 && errno == EINTR) continue;
        if (stopping) return false;
        pollfd room = {descriptor, POLLOUT, 0};
        poll(&room, 1, kPollMillis);
        const int now = bytesQueued();
        if (now < queued) lastMoved = monotonicMicros();
        queued = now;
        if (monotonicMicros() - lastMoved > kStalledMicros) return false;
    }
    return true;
}

bool PipeOutput::write(void* self, const short* frames, std::uint64_t count) {
    PipeOutput* pipe = static_cast<PipeOutput*>(self);
    if (pipe->descriptor == -1 && !pipe->open()) {
        pipe->dropUnread(count);
        return true;
    }
    const short* samples = frames;
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    pipe->swapped.assign(frames, frames + count * pipe->frameBytes / sizeof(short));
    for (short& sample : pipe->swapped) sample = short(__builtin_bswap16(std::uint16_t(sample)));
    samples = pipe->swapped.data();
#endif
    const char* bytes = reinterpret_cast<const char*>(samples);
    const std::size_t length = count * pipe->frameBytes;

    if (!pipe->reading) {
        // Less in the pipe than this side put into it, empty: someone took some.
        if (pipe->bytesQueued() < pipe->queuedAfterWrite) {
            pipe->reading = true;
            std::string line = "a reader takes the mix from " + pipe->path;
            if (pipe->unreadSinceReader != 0) {
                line += ": " + std::to_string(pipe->unreadSinceReader) + " frames (" +
                        pipe->seconds(pipe->unreadSinceReader) + ") went unread before it";
            }
            pipe->say(line);
            pipe->unreadSinceReader = 0;
            const std::vector<char> margin(pipe->frameBytes *
                                           std::size_t(pipe->rate / kMarginDivisor));
            pipe->writeAll(margin.data(), margin.size());
        } else {
            // Nobody read the last frames: they are dropped, and these wait for the next reader.
            pipe->drain();
            const ssize_t wrote = ::write(pipe->descriptor, bytes, length);
            pipe->queuedAfterWrite = wrote > 0 ? int(wrote) : 0;
            pipe->dropUnread(count);
            return true;
        }
    }
    if (!pipe->writeAll(bytes, length) && !pipe->stopping) {
        pipe->reading = false;
        pipe->say("the reader of " + pipe->path + " stopped reading; waiting for the next");
        pipe->drain();
        pipe->queuedAfterWrite = 0;
        pipe->dropUnread(count);
    }
    return true;
}

void PipeOutput::noteFramesDropped(std::uint64_t total) {
    if (total == droppedSaid) return;
    const std::int64_t now = monotonicMicros();
    if (droppedSaid != 0 && now - droppedSaidMicros < kDropNewsMicros) return;
    say("the reader of " + path + " does not keep up with the mix: " + std::to_string(total) +
        " frames (" + seconds(total) + ") dropped so far");
    droppedSaid = total;
    droppedSaidMicros = now;
}
