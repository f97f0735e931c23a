// The capture's stream into a named pipe, for a program that reads the mix as it plays (a
// multi-room audio server): raw interleaved 16-bit little-endian samples at the mixer's rate and
// channels, no header, at the pace the output stream mixes them.
//
// The pipe is never waited for. It is held open for reading and writing alike, without blocking:
// so opening it never waits for a reader, a reader that goes away raises no SIGPIPE, and a server
// that only looks into the pipe now and then (opening it, reading, closing it again when it finds
// nobody writing) finds a writer there. Readers are told by what they take: frames leaving the
// pipe that this side did not take out mean a reader reads; a pipe that stays full means it went
// away. While nobody reads, the frames are taken back out and dropped, counted, so that the next
// reader gets the mix from where it then is. What a listener should know (waiting, a reader come
// or gone, frames lost) is left as news for the main thread to say (main_thread_wake.h).
//
// Threads: write is the capture ring's sink (capture_ring.h), on the ring's thread; stop and
// takeNews on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class PipeOutput {
public:
    PipeOutput(std::string path, int channels, int rate);
    ~PipeOutput();
    PipeOutput(const PipeOutput&) = delete;
    PipeOutput& operator=(const PipeOutput&) = delete;

    // The ring's sink: writes count frames to the reader, waiting while the pipe is full and
    // read, or drops them while there is no reader. Never fails: a pipe outlives its readers.
    static bool write(void* self, const short* frames, std::uint64_t count);

    // From now on a full pipe is not waited for: what does not fit at once is dropped, so the
    // capture can stop within a moment even when its reader stopped reading.
    void stop() { stopping = true; }

    // Says, from the ring's thread, that the ring dropped frames because the reader did not keep
    // up (total: all dropped so far), at most every few seconds.
    void noteFramesDropped(std::uint64_t total);

    // The lines to be said since the last call, oldest first, each without the program's name.
    std::vector<std::string> takeNews();

private:
    bool open();
    int bytesQueued() const;
    void drain();
    bool writeAll(const char* bytes, std::size_t length);
    void dropUnread(std::uint64_t count);
    void say(std::string line);
    std::string seconds(std::uint64_t frames) const;

    const std::string path;
    const std::size_t frameBytes;
    const int rate;
    // The ring's thread's: the pipe held open (-1 until it could be), whether a reader reads it,
    // and the bytes this side last put into the emptied pipe while nobody read.
    int descriptor = -1;
    bool reading = false;
    int queuedAfterWrite = 0;
    bool saidCannotOpen = false;
    std::uint64_t unreadSinceReader = 0;
    std::uint64_t droppedSaid = 0;
    std::int64_t droppedSaidMicros = 0;
    std::vector<short> swapped;  // on a big-endian machine, the frames in little-endian order
    std::atomic<bool> stopping{false};
    std::mutex newsMutex;
    std::vector<std::string> news;  // guarded by newsMutex
};
