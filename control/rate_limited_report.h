// RateLimitedReport: lines for standard error that a peer can cause as often as it likes (refused
// commands, malformed packets). At most one line is said a second; the ones that come sooner are
// counted, and the next line said tells how many were not. flush() tells the count at the end.
// Every line starts with the report's prefix ("quellvar: osc: ").
//
// Thread-safe: any thread may say a line; output is called under the report's lock, so lines
// never interleave. Not for the mixer's thread (it locks and allocates).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "sync/mutex.h"

class RateLimitedReport {
public:
    using Output = std::function<void(std::string_view line)>;
    using Clock = std::function<std::int64_t()>;  // milliseconds, never going back

    // output: where lines go (standard error: printErrorLine); now: the clock (steady).
    RateLimitedReport(std::string prefix, Output output, Clock now = steadyMillis);

    void say(const std::string& message);
    // As say(message()), but the line is made only when it is said: a flood of lines held back
    // costs no formatting.
    template <typename MakeMessage>
    void sayMade(MakeMessage message) {
        MutexLock lock(mutex);
        if (holdBack()) return;
        emit(message());
    }
    // Says how many lines were not said since the last one, if any.
    void flush();

    // Lines not said so far in all.
    std::uint64_t withheld() const;

    static std::int64_t steadyMillis();

private:
    // Counts the line when it comes within a second of the last one said: true then.
    bool holdBack() REQUIRES(mutex);
    void emit(const std::string& message) REQUIRES(mutex);

    const std::string prefix;
    const Output output;
    const Clock now;
    mutable Mutex mutex;
    bool saidAny GUARDED_BY(mutex) = false;
    std::int64_t lastSaid GUARDED_BY(mutex) = 0;  // the clock's time of the last line said
    std::uint64_t notSaid GUARDED_BY(mutex) = 0;  // since the last line said
    std::uint64_t notSaidTotal GUARDED_BY(mutex) = 0;
};
