// The console loop: reads words from standard input on the main thread while the players run.
// "q" or "exit" (whole words, case-sensitive) end it; any other word prints the reminder. When
// standard input ends the loop goes on waiting, silently, until every player has finished by
// itself. SIGINT, SIGTERM and SIGHUP (the terminal closed) end it as "q" does. Waiting never
// spins: the loop polls standard input and a self-pipe, which the signal handler and each
// finishing player write to. A word is bounded: past kMaxWordBytes the rest of it, up to the next
// white space, is dropped, so input without white space cannot fill the memory.
#pragma once

#include <cstddef>
#include <functional>

// Far longer than any word the console acts on; a longer word is one that is not "q".
constexpr std::size_t kMaxWordBytes = 4096;

// Creates the self-pipe and installs the stop signals' handlers. Called once, early in main, so a
// signal that arrives during start-up is not lost.
void openConsole();

// True once a stop signal has arrived. Async-signal-safe.
bool stopSignalled();

// How many stop signals are handled in order before the next one ends the program at once: 1 by
// default, 2 when the first starts a fade out (a second then ends it). Before openConsole.
void setStopSignalsHandled(int count);

// What ends a loop other than the live one, and what it does meanwhile: sceneOver, when given,
// ends the loop as soon as it holds, whatever the input, instead of the end of input with every
// player finished (playersFinished, when given: none when not); tick, when given, runs whenever the
// loop wakes and, unless tickMillis is -1, about every tickMillis. Both run on the main thread, and
// both run again whenever wakeConsole is called. A stop signal ends the loop once more than
// signalsBefore have arrived, so a loop that follows one ended by a signal waits for the next.
struct ConsoleEnd {
    std::function<bool()> sceneOver;
    std::function<void()> tick;
    std::function<bool()> playersFinished;
    int tickMillis = 250;
    int signalsBefore = 0;
};

// Runs the loop; returns when the program is to shut down, with the number of stop signals that
// had arrived when it decided to. Input after the word that ended it is read by the next loop.
int runConsole(const ConsoleEnd& end = ConsoleEnd());

// Stops the scene as a stop signal does, for a command that asked for it (driver/remote_control.h):
// the loop ends, and one that follows (the fade out) ends at the next. Any thread.
void requestStop();

// Makes the loop look again at its reasons to end. Async-signal-safe, callable from any thread;
// does nothing before openConsole.
void wakeConsole();
