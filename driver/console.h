// The console loop: reads words from standard input on the main thread while the players run.
// "q" or "exit" (whole words, case-sensitive) end it; any other word prints the reminder. When
// standard input ends the loop goes on waiting, silently, until every player has finished by
// itself. SIGINT and SIGTERM end it as "q" does. Waiting never spins: the loop polls standard
// input and a self-pipe, which the signal handler and each finishing player write to.
#pragma once

// Creates the self-pipe and installs the SIGINT and SIGTERM handlers. Called once, first thing
// in main, so a signal that arrives during start-up is not lost.
void openConsole();

// Runs the loop; returns when the program is to shut down.
void runConsole();

// Makes the loop look again at its reasons to end. Async-signal-safe, callable from any thread;
// does nothing before openConsole.
void wakeConsole();
