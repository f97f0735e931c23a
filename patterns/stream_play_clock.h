// The play clock of live play with the mixer's output stream as the master clock, as audio
// workstations keep time: the time rests count is the stream's, in microseconds from the frame the
// mixer opened at (mixer/mixer_clock.h), so a rest of 100 ms is 2205 frames at 22050 Hz whatever
// the wall clock says, and a device that runs a little fast or slow plays the whole scene a
// little fast or slow, evenly. A player waits in wall time until the moment the stream reaches
// its deadline; a note is aimed at the frame of its song's logical time plus kStartLatencyFrames
// and handed to the mixer's thread, which starts it on that very frame of the output
// (SimpleSound::playAt, mixer/scheduled_starts.h), so the timing within and between songs is
// exact however late the player woke, up to a buffer. A device that stalls
// stops the scene's time with it.
#pragma once

#include "patterns/play_clock.h"

// Needs the mixer's clock started (startMixerEngine) and reporting.
PlayClock& streamPlayClock();
