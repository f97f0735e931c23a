/*
 * Swaps descriptor 1 for an unnamed temporary file and puts the saved duplicate back at the end.
 * Buffers are flushed before each switch, so pending text goes where it was meant to.
 */
#include "tests/capture_stdout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace {

void flushStdout() {
    std::cout.flush();
    std::fflush(stdout);
}

}  // namespace

CaptureStdout::CaptureStdout() {
    flushStdout();
    saved = dup(STDOUT_FILENO);
    std::FILE* file = std::tmpfile();
    // The duplicate keeps the temporary file alive after fclose.
    captured = file != nullptr ? dup(fileno(file)) : -1;
    if (file != nullptr) std::fclose(file);
    if (saved < 0 || captured < 0) {
        ADD_FAILURE() << "standard output cannot be captured";
        return;
    }
    dup2(captured, STDOUT_FILENO);
}

CaptureStdout::~CaptureStdout() {
    if (saved < 0 || captured < 0) return;
    flushStdout();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    if (::testing::Test::HasFailure()) std::cerr << "captured standard output:\n" << text();
    close(captured);
}

std::string CaptureStdout::text() const {
    flushStdout();
    std::string all;
    char bytes[4096];
    for (off_t at = 0;;) {
        // pread leaves the offset shared with descriptor 1 alone, so later output still lands at
        // the end.
        const ssize_t n = pread(captured, bytes, sizeof bytes, at);
        if (n <= 0) break;
        all.append(bytes, static_cast<std::size_t>(n));
        at += n;
    }
    return all;
}
