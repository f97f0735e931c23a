#include "decode/decode_pool.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>
#include <utility>

// Sanitizer builds, whose instrumented code needs a larger stack than the measured one: GCC says
// so by its macros, clang by __has_feature.
#ifdef __has_feature
#define QUELLVAR_HAS_FEATURE(name) __has_feature(name)
#else
#define QUELLVAR_HAS_FEATURE(name) 0
#endif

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

DecodePool::DecodePool(unsigned threads, DecodeThreadStart start)
    : maxThreads(std::clamp(threads, 1u, kMaxDecodeThreads)), start(start) {}

DecodePool::~DecodePool() {
    MutexLock lock(mutex);
    closing = true;
    for (const DecodeTicket& job : queue) job->cancelled = true;
    for (const DecodeTicket& job : running) job->cancelled = true;
    // The threads are detached: each passes the cancelled jobs by and ends on an empty queue.
    ended.wait(lock.native(), [&]() REQUIRES(mutex) { return threads == 0; });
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
    MutexLock lock(mutex);
    queue.insert(queue.end(), tickets.begin(), tickets.end());
    startThreadsFor();
    return tickets;
}

void DecodePool::startThreadsFor() {
    // Every thread alive takes a job from the queue before it ends, so one thread more is needed
    // only for each job no thread will come to.
    while (!closing && threads < maxThreads && threads < running.size() + queue.size()) {
        if (!start(runWorker, this)) return;  // the system's limit: the threads so far do it all
        ++threads;
    }
}

DecodeResult DecodePool::wait(const DecodeTicket& ticket) {
    MutexLock lock(mutex);
    // A job cancelled before it started is never taken by a thread, so it is not waited for.
    auto over = [&] { return ticket->done || (ticket->cancelled && !ticket->started); };
    if (!over() && !ticket->started && threads == 0) {
        // No thread could be started for it: decoded here, where it is needed.
        queue.erase(std::find(queue.begin(), queue.end(), ticket));
        runJob(ticket);
    }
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

unsigned DecodePool::threadCount() {
    MutexLock lock(mutex);
    return threads;
}

void DecodePool::runWorker(void* pool) { static_cast<DecodePool*>(pool)->work(); }

void DecodePool::work() {
    MutexLock lock(mutex);
    while (!queue.empty()) {
        const DecodeTicket job = queue.front();
        queue.pop_front();
        if (!job->cancelled) runJob(job);
    }
    // Ends at once rather than idling: the pool is touched no more after the mutex is released.
    --threads;
    ended.notify_all();
}

void DecodePool::runJob(const DecodeTicket& job) {
    // The caller's lock is let go and taken back around the decoding: it holds the mutex again
    // before it goes.
    job->started = true;
    running.push_back(job);
    mutex.unlock();
    DecodeResult result = decodeSoundFile(job->request, &job->cancelled);
    mutex.lock();
    // A job cancelled while it ran keeps nothing: its samples are freed below, unlocked.
    if (!job->cancelled) job->result = std::move(result);
    job->done = true;
    running.erase(std::find(running.begin(), running.end(), job));
    const bool awaited = job->awaited;
    mutex.unlock();
    if (awaited) finished.notify_all();
    result = DecodeResult{};
    mutex.lock();
}

bool startDecodeThread(void (*body)(void*), void* context) {
    struct Start {
        void (*body)(void*);
        void* context;
    };
    auto run = [](void* start) -> void* {
        const Start s = *static_cast<Start*>(start);
        delete static_cast<Start*>(start);
        s.body(s.context);
        return nullptr;
    };
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && \
    !QUELLVAR_HAS_FEATURE(address_sanitizer) && !QUELLVAR_HAS_FEATURE(thread_sanitizer)
    pthread_attr_setstacksize(&attributes, kDecodeStackBytes);
#endif
    Start* start = new (std::nothrow) Start{body, context};
    pthread_t thread;
    const bool started = start != nullptr && pthread_create(&thread, &attributes, run, start) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) delete start;
    return started;
}

unsigned decodeThreadCount() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxDecodeThreads);
}

DecodePool& sharedDecodePool() {
    static DecodePool pool(decodeThreadCount());
    return pool;
}
