// The events file: the scene's events (mixer/scene_events.h) as JSON Lines (event_json.h), one
// object a line, written by a thread of the file's own, as the capture's writer writes the mix.
// The writer is the events' attached reader: it takes the records as they come, formats them off
// every thread that plays, and hands each batch to the file in one write, without a buffer of its
// own in between, so a program killed at once leaves every line read by then. A record that finds
// the writer some seconds behind (a stalled disk) is dropped and counted, live; a render waits for
// it. A write that fails (a full disk) stops the file with a line on standard error; the scene
// plays on.
//
// Threads: open, close and the questions on the main thread; the rest runs on the writer's.
#pragma once

#include <string>

#include "mixer/scene_events.h"

// Opens path (emptied) and attaches its writer to the scene's events, from the next record on;
// with wallClock each line gives the local time the mix is heard at. False with *error set when
// the file cannot be opened. A writer's thread that cannot start is taken as a write that failed:
// said on standard error, the file left empty, and true, so that the scene plays without it.
bool openEventsFile(const std::string& path, EventPace pace, bool wallClock, std::string* error);

// Writes every record made so far, detaches the writer and closes the file. Nothing when none is
// open.
void closeEventsFile();

// True once a write to the events file failed (said then on standard error).
bool eventsWriteFailed();
