// A service manager's notification socket for tests: a datagram socket bound to a path, given to
// the program as NOTIFY_SOCKET; each datagram is one message of lines NAME=VALUE. Used from one
// thread; the socket's file is removed with it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

class NotifySocket {
public:
    explicit NotifySocket(const std::string& path);
    ~NotifySocket();
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    bool ok() const { return bound; }

    // The next message, or "" when none came within bound.
    std::string receive(std::chrono::milliseconds bound);

    // Waits for a message holding line (as one of its lines); every message read meanwhile is
    // kept in *seen when given. False when none came within bound.
    bool waitFor(const std::string& line, std::chrono::milliseconds bound,
                 std::vector<std::string>* seen = nullptr);

    // The moments of the messages holding WATCHDOG=1 within span.
    std::vector<std::chrono::steady_clock::time_point> beatsWithin(std::chrono::milliseconds span);

private:
    std::string path;
    int fd = -1;
    bool bound = false;
};

// Whether message holds line as one of its lines.
bool messageHolds(const std::string& message, const std::string& line);
