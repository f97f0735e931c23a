// Captures what the code under test writes to standard output, for exact comparison of its lines:
// descriptor 1 points at a file while the capture lives, so text through std::cout and whole
// lines written by any thread (printLine) are both caught, in the order they were written.
// Captures nest. When the test has failed, the captured text (gtest's own failure messages
// among it) is shown on standard error at the end of the capture.
#pragma once

#include <string>

class CaptureStdout {
public:
    CaptureStdout();
    ~CaptureStdout();
    CaptureStdout(const CaptureStdout&) = delete;
    CaptureStdout& operator=(const CaptureStdout&) = delete;

    // Everything written so far.
    std::string text() const;

private:
    int saved;     // standard output as it was before
    int captured;  // the file it points at meanwhile
};
