// The fixed start-up and shutdown sequences of the program.
#pragma once

// Loads and cleans the playlist at path, opens the audio device and builds every song. False
// after printing why not.
bool initQuellvar(const char* path);

// Prints on standard error, each in one line, why the last start-up failed and the warnings about
// its playlist, with their places in the file. Called once start-up's line on standard output has
// ended.
void printStartupDiagnostics();

// Stops the players, halts and releases the mixer channels, deletes the songs and closes the
// audio device. Called exactly once, after the console loop or after a failed start-up.
void cleanUp();
