#include "mixer/pipe_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "mixer/main_thread_wake.h"
#include "mixer/monotonic_time.h"

namespace {

// How long one wait for room in a full pipe lasts before the writer looks whether it is stopping.
constexpr int kPollMillis = 50;
// Frames dropped for a reader that does not keep up are said at most this often.
constexpr std::int64_t kDropNewsMicros = 10 * 1000000;

// A write to a pipe whose reader went away raises SIGPIPE on the writing thread: blocked on this
// thread alone (the program's own output keeps the usual signal), and taken back after EPIPE so
// that it never reaches the program later.
void blockBrokenPipeSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void takePendingBrokenPipeSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    const timespec none = {0, 0};
    while (sigtimedwait(&set, nullptr, &none) == SIGPIPE) {
    }
}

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

// Opens the pipe if a reader has it open; never waits for one.
bool PipeOutput::connect() {
    descriptor = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor == -1) {
        if (errno == ENXIO) {
            if (!saidWaiting) say("waiting for a reader of " + path + "; the scene plays on");
            saidWaiting = true;
        } else if (!saidCannotOpen) {
            say("cannot open " + path + ": " + std::strerror(errno) + "; trying again");
            saidCannotOpen = true;
        }
        return false;
    }
    blockBrokenPipeSignal();
    std::string line = "a reader opened " + path;
    if (unreadSinceReader != 0) {
        line += ": " + std::to_string(unreadSinceReader) + " frames (" +
                seconds(unreadSinceReader) + ") of the mix went unread before it";
    }
    say(line);
    saidWaiting = false;
    saidCannotOpen = false;
    unreadSinceReader = 0;
    return true;
}

void PipeOutput::disconnect() {
    ::close(descriptor);
    descriptor = -1;
    takePendingBrokenPipeSignal();
    say("the reader of " + path + " went away; waiting for the next");
    saidWaiting = true;
}

// Writes all of bytes, waiting for room while the reader reads; false when the reader went away or
// the capture stops with the pipe full.
bool PipeOutput::writeBytes(const char* bytes, std::size_t length) {
    std::size_t written = 0;
    while (written < length) {
        const ssize_t wrote = ::write(descriptor, bytes + written, length - written);
        if (wrote > 0) {
            written += std::size_t(wrote);
        } else if (wrote == -1 && errno == EAGAIN) {
            if (stopping) return false;
            pollfd room = {descriptor, POLLOUT, 0};
            poll(&room, 1, kPollMillis);
        } else if (wrote == -1 && errno == EINTR) {
            continue;
        } else {
            disconnect();  // EPIPE, or the pipe otherwise unusable: wait for the next reader
            return false;
        }
    }
    return true;
}

void PipeOutput::dropUnread(std::uint64_t count) {
    unreadSinceReader += count;
    unread = unread + count;
}

bool PipeOutput::write(void* self, const short* frames, std::uint64_t count) {
    PipeOutput* pipe = static_cast<PipeOutput*>(self);
    if (pipe->descriptor == -1 && !pipe->connect()) {
        pipe->dropUnread(count);
        return true;
    }
    const short* samples = frames;
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    pipe->swapped.assign(frames, frames + count * pipe->frameBytes / sizeof(short));
    for (short& sample : pipe->swapped) sample = short(__builtin_bswap16(std::uint16_t(sample)));
    samples = pipe->swapped.data();
#endif
    // What a reader that went away did not take counts as unread, whole.
    if (!pipe->writeBytes(reinterpret_cast<const char*>(samples), count * pipe->frameBytes) &&
        pipe->descriptor == -1) {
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
