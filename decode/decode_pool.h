// DecodePool: decodes sound files into the mixer's samples on threads of its own, one file per
// thread at a time (libsoxr on one thread per conversion), so that the files of a scene decode on
// every core. Any thread may submit a file and wait for it; jobs start in the order submitted. A
// job's result is taken once, by wait: the samples move to the caller, never copied. The pool
// prints nothing and knows nothing of the mixer: what a failure means is the caller's to say.
//
// Threads are started as jobs come, up to the pool's bound, and each ends as soon as it finds the
// queue empty, so a pool with nothing to do holds none (a playing scene idles without them) and a
// reload's files start them again. A thread that cannot start (a limit on processes or address
// space) is done without: the pool works with those it got, and when it has none, wait decodes
// the file on the calling thread. Its threads have a stack of kDecodeStackBytes.
//
// Thread-safe: every method may be called from any thread at once. Destroying the pool cancels
// what is left (jobs not started fail, those running stop at their next block) and waits for its
// threads to end; no ticket may be waited for after that.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "decode/sample_conversion.h"
#include "sync/mutex.h"

// Most threads a pool runs, however many cores the machine shows.
constexpr unsigned kMaxDecodeThreads = 64;

// The stack of a pool's thread. Decoding a file takes at most about 32 KB of stack (an Ogg Opus
// file; bench/decode_stack measures every form), so this leaves eight times that, where the
// default would reserve 8 MB of address space per thread.
constexpr std::size_t kDecodeStackBytes = 256 * 1024;

// Starts a detached thread running body(context); false when no thread could be started. The
// pool's way of starting its threads, a parameter so that a test can refuse them.
using DecodeThreadStart = bool (*)(void (*body)(void*), void* context);
// Starts a detached thread with a stack of kDecodeStackBytes (the default in sanitizer builds,
// whose instrumentation needs more); false when the system refuses it.
bool startDecodeThread(void (*body)(void*), void* context);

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
    // At most threads threads at once (at least one, at most kMaxDecodeThreads), started by start.
    explicit DecodePool(unsigned threads, DecodeThreadStart start = startDecodeThread);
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

    // The pool's threads alive now: 0 while it has nothing to do.
    unsigned threadCount();

private:
    static void runWorker(void* pool);
    void work();
    // Starts threads for the jobs queued, up to the bound.
    void startThreadsFor() REQUIRES(mutex);
    // Runs job on this thread, which has taken it from the queue; lets the mutex go while the file
    // decodes, and holds it again when it returns.
    void runJob(const DecodeTicket& job) REQUIRES(mutex);

    const unsigned maxThreads;
    const DecodeThreadStart start;
    Mutex mutex;  // guards the pool's fields below and every job's state (DecodeJob)
    std::condition_variable finished;                  // a job has finished
    std::condition_variable ended;                     // a thread has ended
    std::deque<DecodeTicket> queue GUARDED_BY(mutex);  // jobs not started, in the order submitted
    std::vector<DecodeTicket> running GUARDED_BY(mutex);  // jobs being decoded now
    unsigned threads GUARDED_BY(mutex) = 0;               // started and not yet ended
    bool closing GUARDED_BY(mutex) = false;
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
