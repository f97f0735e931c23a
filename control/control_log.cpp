/*
 * Formats a command as one line of text and appends it to a file with a single system call,
 * holding nothing back in a buffer. A failed write is told to its caller at once, while the first
 * error stays behind for failure().
 */
#include "control/control_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::string controlLogLine(std::int64_t frame, const Command& command) {
    return std::to_string(frame) + " " + formatCommand(command);
}

std::unique_ptr<ControlLog> ControlLog::open(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = "cannot open the control log " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<ControlLog>(new ControlLog(fd));
}

ControlLog::~ControlLog() { close(fd); }

bool ControlLog::write(std::int64_t frame, const Command& command) {
    const std::string line = controlLogLine(frame, command) + "\n";
    ssize_t written = 0;
    // A write interrupted before it took a byte returns -1, so repeating the whole line cannot
    // double part of it.
    do {
        written = ::write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(line.size())) return true;
    int none = 0;
    // Succeeds only while the value is still 0, so a later error cannot replace the first. A short
    // write sets no errno, hence ENOSPC for it.
    firstFailure.compare_exchange_strong(none, written < 0 ? errno : ENOSPC);
    return false;
}
