// The program's standard streams: made safe to use at start, checked at exit.
#pragma once

// Opens any of descriptors 0, 1 and 2 found closed on /dev/null, so no descriptor the program
// opens later (the console's pipe, a sound file) is taken for a standard stream: a closed input
// reads as an end of input. Ignores SIGPIPE, so a standard output that closes while playing makes
// writes fail instead of killing the program before its shutdown. Makes standard output line
// buffered. Called first thing in main.
void openStandardStreams();

// The exit status to end with: when a write to standard output failed, says so once on standard
// error and turns a status of 0 into 1 (a failure reported as success otherwise); any other
// status stays.
int checkStandardOutput(int status);
