/*
 * Reads a datagram socket one message at a time. waitFor and beatsWithin both loop over receive
 * with the time left to one fixed deadline, so messages that do not match do not lengthen the
 * wait.
 */
#include "tests/notify_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What is left of the time until deadline, rounded up to whole milliseconds.
milliseconds leftUntil(Clock::time_point deadline) {
    // The cast drops the fraction: 0.4 ms left would become 0 and the callers' loops would spin,
    // where the added one makes poll wait 1 ms.
    return std::chrono::duration_cast<milliseconds>(deadline - Clock::now()) + milliseconds(1);
}

}  // namespace

NotifySocket::NotifySocket(const std::string& path) : path(path) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // bind fails on a path that exists, so bound also tells the destructor that the file is this
    // socket's to remove.
    bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

NotifySocket::~NotifySocket() {
    if (fd >= 0) close(fd);
    if (bound) unlink(path.c_str());
}

std::string NotifySocket::receive(milliseconds bound) {
    pollfd ready = {fd, POLLIN, 0};
    // A timeout gives 0 and an interrupted poll -1; both return "", so waitFor checks its deadline
    // again instead of giving up.
    if (poll(&ready, 1, int(bound.count())) != 1) return "";
    char bytes[4096];
    const ssize_t count = recv(fd, bytes, sizeof bytes, 0);
    return count > 0 ? std::string(bytes, std::size_t(count)) : "";
}

bool NotifySocket::waitFor(const std::string& line, milliseconds bound,
                           std::vector<std::string>* seen) {
    const auto deadline = Clock::now() + bound;
    while (Clock::now() < deadline) {
        const std::string message = receive(leftUntil(deadline));
        if (message.empty()) continue;
        if (seen != nullptr) seen->push_back(message);
        if (messageHolds(message, line)) return true;
    }
    return false;
}

std::vector<Clock::time_point> NotifySocket::beatsWithin(milliseconds span) {
    std::vector<Clock::time_point> moments;
    const auto end = Clock::now() + span;
    while (Clock::now() < end) {
        if (messageHolds(receive(leftUntil(end)), "WATCHDOG=1")) moments.push_back(Clock::now());
    }
    return moments;
}

bool messageHolds(const std::string& message, const std::string& line) {
    // The newlines hold the match to a whole line: WATCHDOG=1 is found at the message's start, but
    // not inside WATCHDOG=10.
    return ("\n" + message).find("\n" + line + "\n") != std::string::npos;
}
