/*
 * Passes lines to output at most once an interval and counts the others. say goes through sayMade,
 * which takes the lock, asks holdBack, and calls emit when the line may go out.
 */
#include "control/rate_limited_report.h"

#include <chrono>
#include <utility>

namespace {

constexpr std::int64_t kIntervalMillis = 1000;

}  // namespace

RateLimitedReport::RateLimitedReport(std::string prefix, Output output, Clock now)
    : prefix(std::move(prefix)), output(std::move(output)), now(std::move(now)) {}

void RateLimitedReport::say(const std::string& message) {
    sayMade([&] { return message; });
}

bool RateLimitedReport::holdBack() {
    const std::int64_t time = now();
    // saidAny lets the first line through whatever the clock reads: with lastSaid still 0, a clock
    // at 500 would hold it back.
    if (saidAny && time - lastSaid < kIntervalMillis) {
        ++notSaid;
        ++notSaidTotal;
        return true;
    }
    lastSaid = time;
    return false;
}

void RateLimitedReport::emit(const std::string& message) {
    std::string line = prefix + message;
    if (notSaid != 0) line += " (and " + std::to_string(notSaid) + " more before it, not said)";
    output(line);
    saidAny = true;
    notSaid = 0;
}

void RateLimitedReport::flush() {
    MutexLock lock(mutex);
    if (notSaid == 0) return;
    output(prefix + std::to_string(notSaid) + " more since the last one said, not said");
    // lastSaid stays as it was, so a flush does not start a new interval.
    notSaid = 0;
}

std::uint64_t RateLimitedReport::withheld() const {
    MutexLock lock(mutex);
    return notSaidTotal;
}

std::int64_t RateLimitedReport::steadyMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
