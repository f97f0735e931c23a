// The engine on the mixer just opened: its stream clock (mixer_clock.h) and the music hook that
// makes the queued note starts on their frames (scheduled_starts.h). The one place that ties the
// two together, so neither needs the other's set-up.
//
// The mixer's thread (SDL's audio thread, which mixes every buffer in one callback) never waits
// for what a device would hear as a gap. In live play it waits in one place only, on no device:
// the silent output's pacer (silent_output.h) waits out the rest of a buffer not yet due, where
// the dummy driver itself would have slept.
//
// Threads: the main thread, after Mix_OpenAudio and before any player runs.
#pragma once

// Drops the starts queued for an earlier stream, starts the clock of the open mixer and installs
// the hook that makes the starts. False, with SDL's error set, when the clock cannot start.
bool startMixerEngine();
