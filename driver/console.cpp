#include "driver/console.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>

#include "text/console_lines.h"

namespace {

// SIGHUP: the terminal was closed.
const std::pair<int, const char*> kStopSignals[] = {
    {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

int wakeRead = -1;
int wakeWrite = -1;

// Lock-free, so the signal handler may count them and the main thread read them.
std::atomic<int> stopSignals{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free count");
// The stop signals handled in order; the handler gives the next one its default action.
std::atomic<int> signalsHandled{1};

// Input read past the word that ended a loop, for the next loop.
std::string pendingInput;

void writeWakeByte() {
    if (wakeWrite < 0) return;
    const int saved = errno;
    // A full pipe already holds a byte that wakes the loop, so a failed write loses nothing.
    ssize_t ignored = write(wakeWrite, "w", 1);
    (void)ignored;
    errno = saved;
}

extern "C" void onStopSignal(int) {
    // The signal after the last one handled, during the orderly shutdown, ends the process at once.
    if (stopSignals.fetch_add(1) + 1 >= signalsHandled) {
        for (const auto& stop : kStopSignals) signal(stop.first, SIG_DFL);
    }
    writeWakeByte();
}

void drainWakePipe() {
    char bytes[64];
    while (read(wakeRead, bytes, sizeof bytes) > 0) {
    }
}

// Handles one complete word: true when it ends the loop, else the reminder is printed.
bool handleWord(const std::string& word) {
    if (word == "q" || word == "exit") return true;
    printLine("type 'q' and enter to exit");
    return false;
}

// Handles the bytes of input in order; true when a word ends the loop, with the bytes after it kept
// for the next loop.
bool handleInput(const char* bytes, std::size_t count, std::string* word) {
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (!std::isspace(c)) {
            // Bytes past the bound are dropped; the word stays too long to be "q".
            if (word->size() < kMaxWordBytes) word->push_back(static_cast<char>(c));
            continue;
        }
        if (word->empty()) continue;
        if (handleWord(*word)) {
            word->clear();
            pendingInput.assign(bytes + i + 1, count - i - 1);
            return true;
        }
        word->clear();
    }
    return false;
}

}  // namespace

void openConsole() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead = fds[0];
        wakeWrite = fds[1];
    } else {
        std::cerr << "quellvar: cannot create the console's wake-up pipe (" << std::strerror(errno)
                  << "): once standard input ends, only a signal ends the program\n";
    }
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (const auto& [number, name] : kStopSignals) {
        if (sigaction(number, &action, nullptr) != 0) {
            std::cerr << "quellvar: cannot handle " << name << " (" << std::strerror(errno)
                      << "): it ends the program at once, without shutting down in order\n";
        }
    }
}

bool stopSignalled() { return stopSignals > 0; }

void setStopSignalsHandled(int count) { signalsHandled = count; }

void requestStop() {
    ++stopSignals;
    writeWakeByte();
}

void wakeConsole() { writeWakeByte(); }

int runConsole(const ConsoleEnd& end) {
    std::string word;
    bool inputOpen = true;
    char bytes[4096];
    if (!pendingInput.empty()) {
        const std::string pending = std::move(pendingInput);
        pendingInput.clear();
        if (handleInput(pending.data(), pending.size(), &word)) return stopSignals;
    }
    for (;;) {
        const int signals = stopSignals;
        if (signals > end.signalsBefore) return signals;
        const bool playersFinished = !end.playersFinished || end.playersFinished();
        if (end.sceneOver ? end.sceneOver() : !inputOpen && playersFinished) {
            return signals;
        }

        pollfd fds[2] = {{wakeRead, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const int ready = poll(fds, inputOpen ? 2 : 1, end.tick ? end.tickMillis : -1);
        if (end.tick) end.tick();
        if (ready < 0) {
            if (errno == EINTR) continue;
            return stopSignals;  // polling itself broke: waiting on would never end
        }
        if (fds[0].revents != 0) drainWakePipe();
        if (!inputOpen || fds[1].revents == 0) continue;

        const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0) {
            // End of input (or a read error): a last word without white space after it still
            // counts, and then the loop only waits for the players or a signal.
            inputOpen = false;
            if (!word.empty() && handleWord(word)) return stopSignals;
            word.clear();
            continue;
        }
        if (handleInput(bytes, std::size_t(count), &word)) return stopSignals;
    }
}
