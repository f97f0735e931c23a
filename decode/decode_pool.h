// DecodePool: decodes sound files into the mixer's samples on threads of its own, one file per
// thread at a time (libsoxr on one thread per conversion), so that the files of a scene decode on
// every core. Any thread may submit a file and wait for it; jobs start in the order submitted. A
// job's result is taken once, by wait: the samples move to the caller, never copied. The pool
// prints nothing and knows nothing of the mixer: what a failure means is the caller's to say.
//
// Thread-safe: every method may be called from any thread at once. Destroying the pool cancels
// what is left (jobs not started fail, those running stop at their next block) and joins its
// threads; no ticket may be waited for after that.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "decode/sample_conversion.h"
#include "sync/mutex.h"

// Most threads a pool runs, however many cores the machine shows.
constexpr unsigned kMaxDecodeThreads = 64;

// One file to decode: the path to open, the mixer's format and the zero samples before the
// converted ones (loadSoundSamples).
struct DecodeRequest {
    std::string path;
    MixerFormat mixer{0, 0};
    std::size_t leadSamples = 0;
};

// What decoding one file gave: the samples, or the reason it failed.
struct DecodeResult {
    bool ok = false;
    std::vector<std::int16_t> samples;
    std::string error;  // when !ok: what the failure line says after the file's name
};

struct DecodeJob;  // one submitted file; shared by the pool and the ticket's holder

// A submitted file, to be waited for or cancelled; empty (null) when default-constructed.
using DecodeTicket = std::shared_ptr<DecodeJob>;

class DecodePool {
public:
    explicit DecodePool(unsigned threads);  // at least one thread, at most kMaxDecodeThreads
    ~DecodePool();
    DecodePool(const DecodePool&) = delete;
    DecodePool& operator=(const DecodePool&) = delete;

    // Queues request; a ticket for its result.
    DecodeTicket submit(DecodeRequest request);
    // Queues every request in their order, at once; their tickets in the same order.
    std::vector<DecodeTicket> submit(std::vector<DecodeRequest> requests);
    // Waits until ticket's file is decoded (or has failed) and takes its result. Called once per
    // ticket; a cancelled ticket gives kCancelledReason.
    DecodeResult wait(const DecodeTicket& ticket);
    // Gives up ticket: a job not started never starts, a running one stops at its next block, and
    // its samples are freed (at once, or when it stops). wait gives kCancelledReason after it.
    void cancel(const DecodeTicket& ticket);

    unsigned threadCount() const { return unsigned(workers.size()); }

private:
    void work();

    Mutex mutex;
    std::condition_variable queued;                    // a job was queued, or the pool is closing
    std::condition_variable finished;                  // a job has finished
    std::deque<DecodeTicket> queue GUARDED_BY(mutex);  // jobs not started, in submitted order
    std::vector<DecodeTicket> running GUARDED_BY(mutex);  // jobs on a thread now
    bool closing GUARDED_BY(mutex) = false;
    std::vector<std::thread> workers;
};

// The threads for decoding on this machine: its cores, at least one, at most kMaxDecodeThreads.
unsigned decodeThreadCount();

// Decodes request on the calling thread: what a pool's thread does for one job. A path that is
// no regular file (a named pipe or terminal, whose opening or reading would wait for ever, or a
// folder) fails with "<path> is not a regular file" before it is opened.
DecodeResult decodeSoundFile(const DecodeRequest& request,
                             const std::atomic<bool>* cancelled = nullptr);

// The program's pool, with decodeThreadCount() threads, made on first use; start-up and any later
// decoding share it. Destroyed at exit.
DecodePool& sharedDecodePool();
