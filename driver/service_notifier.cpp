#include "driver/service_notifier.h"

#include <systemd/sd-daemon.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// How often the summary is looked at without a watchdog.
constexpr std::chrono::seconds kStatusLook{1};

struct Notifier {
    ServiceSources sources{};
    std::chrono::microseconds watchdog{0};  // the manager's period; 0 without a watchdog
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;      // guarded by mutex
    bool sceneStarted = false;  // guarded by mutex
    bool woken = false;         // guarded by mutex: look again before the period ends
    std::atomic<bool> toldStopping{false};
    bool inService = false;  // main thread only
    std::thread thread;      // not joinable when it could not start
};

Notifier notifier;

void tell(const std::string& message) {
    // A manager that has gone away or a full socket loses a message; the next one says it again.
    if (!message.empty()) sd_notify(0, message.c_str());
}

// The watchdog beats only when the stream has advanced since the last beat, so a mixer held still
// (a device that takes no more samples) lets the manager's period run out.
bool watchdogBeats(std::int64_t frames, std::int64_t* lastFrames) {
    const bool advanced = frames > *lastFrames;
    *lastFrames = frames;
    return advanced;
}

void run() {
    bool ready = false;
    std::string said;
    std::int64_t beatFrames = 0;
    const std::chrono::microseconds beat =
        notifier.watchdog.count() != 0 ? notifier.watchdog / 2 : kStatusLook;
    std::unique_lock<std::mutex> lock(notifier.mutex);
    while (!notifier.stopping) {
        const std::int64_t frames = notifier.sources.framesMixed();
        std::string message;
        if (!ready && notifier.sceneStarted && frames > 0) {
            message = "READY=1\n";
            ready = true;
        }
        if (ready) {
            const std::string summary = notifier.sources.summary();
            if (summary != said && !notifier.toldStopping) message += "STATUS=" + summary + "\n";
            said = summary;
        }
        // Start-up beats too: its sounds decode while the mixer already mixes.
        if (notifier.watchdog.count() != 0 && watchdogBeats(frames, &beatFrames)) {
            message += "WATCHDOG=1\n";
        }
        tell(message);
        // tellServiceReady wakes it early, so READY=1 comes at once.
        notifier.wake.wait_for(
            lock, beat, [&] { return notifier.stopping || (notifier.sceneStarted && !ready); });
    }
}

}  // namespace

void prepareServiceNotifier(const ServiceSources& sources) {
    const char* socket = std::getenv("NOTIFY_SOCKET");
    if (socket == nullptr || *socket == '\0') return;
    notifier.inService = true;
    notifier.sources = sources;
    notifier.stopping = false;
    notifier.sceneStarted = false;
    notifier.toldStopping = false;
    std::uint64_t watchdogMicros = 0;
    notifier.watchdog =
        std::chrono::microseconds(sd_watchdog_enabled(0, &watchdogMicros) > 0 ? watchdogMicros : 0);
}

void startServiceNotifier() {
    if (!notifier.inService || notifier.thread.joinable()) return;
    try {
        notifier.thread = std::thread(run);
    } catch (const std::system_error& error) {
        std::cerr << "quellvar: cannot start the thread that tells the service manager how the "
                     "scene plays ("
                  << error.what()
                  << "): it is told only that the scene is ready, and to keep no watchdog\n"
                  << std::flush;
    }
}

void tellServiceReady() {
    if (!notifier.inService) return;
    if (!notifier.thread.joinable()) {
        // With no beats to come, a watchdog would restart the scene once a period, and the limit
        // that kept the thread from starting would keep it from starting again: the manager is
        // told to keep none (a period of 0 turns it off).
        const std::string noWatchdog = notifier.watchdog.count() > 0 ? "WATCHDOG_USEC=0\n" : "";
        tell("READY=1\n" + noWatchdog + "STATUS=" + notifier.sources.summary() + "\n");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(notifier.mutex);
        notifier.sceneStarted = true;
        notifier.woken = true;
    }
    notifier.wake.notify_all();
}

void tellServiceStopping() {
    if (!notifier.inService || notifier.toldStopping.exchange(true)) return;
    tell("STOPPING=1\nSTATUS=stopping\n");
}

void stopServiceNotifier() {
    if (!notifier.inService) return;
    tellServiceStopping();
    {
        std::lock_guard<std::mutex> lock(notifier.mutex);
        notifier.stopping = true;
    }
    notifier.wake.notify_all();
    if (notifier.thread.joinable()) notifier.thread.join();
    notifier.inService = false;
}
