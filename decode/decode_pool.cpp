#include "decode/decode_pool.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <utility>

// The job's state is the pool's, read and written under its mutex, except cancelled, which the
// running conversion polls without it.
struct DecodeJob {
    DecodeRequest request;
    std::atomic<bool> cancelled{false};
    bool started = false;
    bool done = false;
    bool awaited = false;  // a wait sleeps on it, so its end wakes the waits
    DecodeResult result;
};

namespace {

// Only a regular file can hold a sound. Opening a named pipe waits for a writer and reading a
// terminal waits for a user, so either would hold a thread for ever.
bool isSpecialFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

DecodeResult cancelledResult() {
    DecodeResult result;
    result.error = kCancelledReason;
    return result;
}

}  // namespace

DecodeResult decodeSoundFile(const DecodeRequest& request, const std::atomic<bool>* cancelled) {
    DecodeResult result;
    if (isSpecialFile(request.path)) {
        result.error = request.path + " is not a regular file";
        return result;
    }
    result.ok = loadSoundSamples(request.path, request.mixer, &result.samples, &result.error,
                                 request.leadSamples, cancelled);
    return result;
}

DecodePool::DecodePool(unsigned threads) {
    const unsigned count = std::clamp(threads, 1u, kMaxDecodeThreads);
    for (unsigned i = 0; i < count; ++i) workers.emplace_back([this] { work(); });
}

DecodePool::~DecodePool() {
    {
        MutexLock lock(mutex);
        closing = true;
        for (const DecodeTicket& job : queue) job->cancelled = true;
        for (const DecodeTicket& job : running) job->cancelled = true;
    }
    queued.notify_all();
    for (std::thread& worker : workers) worker.join();
}

DecodeTicket DecodePool::submit(DecodeRequest request) {
    std::vector<DecodeRequest> one;
    one.push_back(std::move(request));
    return submit(std::move(one)).front();
}

std::vector<DecodeTicket> DecodePool::submit(std::vector<DecodeRequest> requests) {
    std::vector<DecodeTicket> tickets;
    tickets.reserve(requests.size());
    for (DecodeRequest& request : requests) {
        tickets.push_back(std::make_shared<DecodeJob>());
        tickets.back()->request = std::move(request);
    }
    {
        MutexLock lock(mutex);
        queue.insert(queue.end(), tickets.begin(), tickets.end());
    }
    if (tickets.size() == 1) {
        queued.notify_one();
    } else if (!tickets.empty()) {
        queued.notify_all();
    }
    return tickets;
}

DecodeResult DecodePool::wait(const DecodeTicket& ticket) {
    MutexLock lock(mutex);
    // A job cancelled before it started is never taken by a thread, so it is not waited for.
    auto over = [&] { return ticket->done || (ticket->cancelled && !ticket->started); };
    if (!over()) {
        ticket->awaited = true;
        finished.wait(lock.native(), over);
    }
    if (ticket->cancelled) return cancelledResult();
    return std::move(ticket->result);
}

void DecodePool::cancel(const DecodeTicket& ticket) {
    {
        MutexLock lock(mutex);
        ticket->cancelled = true;
        ticket->result = DecodeResult{};
        // A running job's thread frees what it made when it stops; one not started stays queued
        // until a thread passes it by, so that giving up a long queue costs no more than its
        // length.
        if (ticket->started) return;
    }
    // A wait on another thread may be given up on at once.
    finished.notify_all();
}

void DecodePool::work() {
    MutexLock lock(mutex);
    for (;;) {
        queued.wait(lock.native(), [&]() REQUIRES(mutex) { return closing || !queue.empty(); });
        if (queue.empty()) return;  // closing
        const DecodeTicket job = queue.front();
        queue.pop_front();
        if (job->cancelled) continue;
        job->started = true;
        running.push_back(job);
        lock.unlock();
        DecodeResult result = decodeSoundFile(job->request, &job->cancelled);
        lock.lock();
        // A job cancelled while it ran keeps nothing: its samples are freed below, unlocked.
        if (!job->cancelled) job->result = std::move(result);
        job->done = true;
        running.erase(std::find(running.begin(), running.end(), job));
        const bool awaited = job->awaited;
        lock.unlock();
        if (awaited) finished.notify_all();
        result = DecodeResult{};
        lock.lock();
    }
}

unsigned decodeThreadCount() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxDecodeThreads);
}

DecodePool& sharedDecodePool() {
    static DecodePool pool(decodeThreadCount());
    return pool;
}
