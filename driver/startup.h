// The fixed start-up and shutdown sequences of the program.
#pragma once

#include "driver/options.h"
#include "driver/scene_loading.h"

struct Scene;

// Loads and cleans the playlist options.playlist, opens the audio device at options.rate and
// builds every song into scene, finding sound files beside the playlist too. False after printing
// why not.
// With options.check no device is opened at all: the sounds are decoded for the mixer a run would
// open, so a check needs no sound card and no audio driver.
bool initQuellvar(const Options& options, Scene* scene);

// Prints on standard error what start-up held back while "initializing..." was open; called
// once the line after it has ended. That is also where the playlist's diagnostics go, each in
// one line with its place in the file: why start-up failed, and the warnings about a playlist
// that starts (except in a check, which prints them with its findings).
void printHeldNotes(Scene* scene);

// Prints the warnings about the playlist that started, in the order of the file.
void printPlaylistWarnings(const Scene& scene);

// Stops the players, halts and releases the mixer channels, deletes the songs and closes the
// audio device. Called exactly once, after the console loop or after a failed start-up; with
// report false (a check, which started nothing) it prints none of its lines.
void cleanUp(Scene* scene, bool report = true);
