// Whole lines on standard output, from any thread. Each line goes out with its line end in one
// write on descriptor 1, so a line of one thread never lands inside another's, even when the
// console is a pipe read a piece at a time. Every line printed while the players run goes through
// here; lines that start-up and shutdown leave open ("initializing...") go through std::cout,
// whose buffered text is written first so the order holds.
//
// A failed write is remembered, here and on std::cout's side, so the program can say at exit that
// its output is incomplete.
#pragma once

#include <string_view>

// Prints line and a line end in one write. Thread-safe; a failure is remembered, not reported.
void printLine(std::string_view line);

// Prints line and a line end on standard error in one write. Thread-safe; a failure is ignored,
// since there is nowhere left to say it.
void printErrorLine(std::string_view line);

// True when any write to standard output has failed so far, here or through std::cout (whose
// buffered text is flushed first). *reason is the errno of the first failure seen here, or 0
// when only std::cout knows of a failure.
bool standardOutputFailed(int* reason);

// The lines that reading a playlist, building its songs and loading their sounds print as they
// fail: on standard output at start-up, as they always were, and on standard error for the
// calling thread while a LoadLinesToStandardError lives (a reload, which must leave standard
// output to the players), where a long line is cut to an excerpt (text/diagnostics.h).
// Thread-safe.
void printLoadLine(std::string_view line);

class LoadLinesToStandardError {
public:
    LoadLinesToStandardError();
    ~LoadLinesToStandardError();
    LoadLinesToStandardError(const LoadLinesToStandardError&) = delete;
    LoadLinesToStandardError& operator=(const LoadLinesToStandardError&) = delete;

private:
    bool saved;
};
