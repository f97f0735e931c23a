#include "text/console_lines.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "sync/mutex.h"
#include "text/diagnostics.h"

namespace {

// Serialises the writes, so a write cut short (by a signal) is finished before another begins.
Mutex lineMutex;
int firstFailure GUARDED_BY(lineMutex) = 0;  // errno of the first failed write
bool failed GUARDED_BY(lineMutex) = false;

thread_local bool loadLinesToError = false;

void noteFailure(int error) REQUIRES(lineMutex) {
    if (failed) return;
    failed = true;
    firstFailure = error;
}

// Writes line and its line end to descriptor; 0, or the errno of the failed write. A write cut
// short by a signal is finished.
int writeWholeLine(int descriptor, std::string_view line) {
    std::string whole;
    whole.reserve(line.size() + 1);
    whole.append(line);
    whole.push_back('\n');
    const char* next = whole.data();
    std::size_t left = whole.size();
    while (left > 0) {
        const ssize_t written = write(descriptor, next, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return written < 0 ? errno : EIO;
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return 0;
}

}  // namespace

void printLine(std::string_view line) {
    MutexLock lock(lineMutex);
    // Text std::cout left without its line end is older than this line.
    if (std::fflush(stdout) != 0) noteFailure(errno);
    if (const int error = writeWholeLine(STDOUT_FILENO, line)) noteFailure(error);
}

void printErrorLine(std::string_view line) {
    static Mutex errorMutex;
    MutexLock lock(errorMutex);
    std::cerr.flush();
    writeWholeLine(STDERR_FILENO, line);
}

bool standardOutputFailed(int* reason) {
    MutexLock lock(lineMutex);
    std::cout.flush();
    if (std::fflush(stdout) != 0) noteFailure(errno);
    // std::cout writes through stdio: either one remembers a failed flush of an earlier line.
    if (!failed && (std::ferror(stdout) != 0 || !std::cout)) noteFailure(0);
    *reason = firstFailure;
    return failed;
}

void printLoadLine(std::string_view line) {
    if (loadLinesToError) {
        printErrorLine(errorLineExcerpt(line));
    } else {
        printLine(line);
    }
}

LoadLinesToStandardError::LoadLinesToStandardError() : saved(loadLinesToError) {
    loadLinesToError = true;
}

LoadLinesToStandardError::~LoadLinesToStandardError() { loadLinesToError = saved; }
