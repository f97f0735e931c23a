// ControlLog: the control log, one line for every command carried out, appended to a file:
//
//   FRAME ADDRESS ARGUMENTS        e.g. "661500 /quellvar/song/birds/gain -12 2.5"
//
// FRAME is the first frame of the mix the command took effect on; ADDRESS and ARGUMENTS are the
// command as formatCommand writes it, so a replay (replay.h) reads each line back as the same
// command on the same frame. Each line goes out in one write(2) as it is written, so it is in the
// file at once, and whole, even if the program is killed the next moment.
//
// Thread-safe (every line is one write to a file opened for appending). Not for the mixer's
// thread: it writes to a file.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "control/vocabulary.h"

// The line for command at frame, without its line end.
std::string controlLogLine(std::int64_t frame, const Command& command);

class ControlLog {
public:
    // Opens path for appending, creating it when there is none; null with *error naming the file
    // and the system's reason when it cannot.
    static std::unique_ptr<ControlLog> open(const std::string& path, std::string* error);
    ~ControlLog();
    ControlLog(const ControlLog&) = delete;
    ControlLog& operator=(const ControlLog&) = delete;

    // False when the line could not be written whole; the first failure's errno is kept.
    bool write(std::int64_t frame, const Command& command);
    // The errno of the first failed write, 0 while none failed.
    int failure() const { return firstFailure.load(); }

private:
    explicit ControlLog(int fd) : fd(fd) {}

    const int fd;  // owned
    std::atomic<int> firstFailure{0};
};
