#include "text/console_lines.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

namespace {

// Serialises the writes, so a write cut short (by a signal) is finished before another begins.
std::mutex lineMutex;
int firstFailure = 0;  // errno of the first failed write, guarded by lineMutex
bool failed = false;   // guarded by lineMutex

void noteFailure(int error) {
    if (failed) return;
    failed = true;
    firstFailure = error;
}

}  // namespace

void printLine(std::string_view line) {
    std::string whole;
    whole.reserve(line.size() + 1);
    whole.append(line);
    whole.push_back('\n');

    std::lock_guard<std::mutex> lock(lineMutex);
    // Text std::cout left without its line end is older than this line.
    if (std::fflush(stdout) != 0) noteFailure(errno);
    const char* next = whole.data();
    std::size_t left = whole.size();
    while (left > 0) {
        const ssize_t written = write(STDOUT_FILENO, next, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            noteFailure(written < 0 ? errno : EIO);
            return;
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
}

bool standardOutputFailed(int* reason) {
    std::lock_guard<std::mutex> lock(lineMutex);
    std::cout.flush();
    if (std::fflush(stdout) != 0) noteFailure(errno);
    // std::cout writes through stdio: either one remembers a failed flush of an earlier line.
    if (!failed && (std::ferror(stdout) != 0 || !std::cout)) noteFailure(0);
    *reason = firstFailure;
    return failed;
}
