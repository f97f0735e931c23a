// Captures what the mixer mixes, after the mix, into a file (16-bit, at the mixer's rate and
// channels) through libsndfile, in the format its extension names (capture_format.h): WAV up to
// the 4 GB it can hold, FLAC, Wave64, RF64 or raw samples without a limit. A path that is a named
// pipe, whatever its name, gets the raw samples as they are mixed, for whoever reads it
// (pipe_output.h): a pipe never fails and never holds up the mix. The mixer's thread only copies
// each buffer into a ring of some seconds; the ring's own thread writes it to the file a few
// buffers at a time, so a slow disk never holds up the mix. The header is brought up to date with
// every write, so the file is valid whenever the program ends, even at once by a second signal (it
// then lacks at most the frames not yet written); a FLAC file's count of frames is written when it
// is closed. One capture at a time, main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mixer/capture_ring.h"

// Called on the mixer's thread (its rules: mixer_engine.h) after each buffer has been mixed and
// captured, with the frames
// captured so far; true ends the capture there (that buffer is the last written).
using CaptureDone = bool (*)(std::uint64_t framesCaptured);

// When the disk falls the whole ring behind, a capture that keeps time (a device playing in real
// time) ends as a failed write; a render's mixer, which keeps no time, waits for the disk
// (mixer/capture_ring.h).

// Opens path (and ignores SIGXFSZ from then on) and starts writing every buffer the open mixer
// mixes from the next one on, at most maxFrames frames in all (0: no limit; the last buffer is cut
// to fit), calling done after each buffer when given, keeping the device's time. False with *error
// set when the file cannot be written.
bool startMixCapture(const std::string& path, std::uint64_t maxFrames, CaptureDone done,
                     std::string* error);

// A second reader of every frame captured to a file from the next openMixCapture on (null: none),
// handed them after the file on the ring's thread, never the mixer's, with context; false from it
// ends the capture as a failed write does. Main thread, while no capture runs; it stays set until
// changed.
void setMixCaptureReader(CaptureRing::Sink reader, void* context);

// The two halves of startMixCapture, for a caller that must know the file can be written before
// it starts anything, and start writing later: openMixCapture opens path (an empty one opens no
// file, for a capture that only its reader takes) and starts the writer's thread, which writes at
// pace (a pipe always keeps time, whatever pace is asked), and writes no mix; beginMixCapture then
// writes from the next buffer on, and does nothing when no file is open. When path cannot be
// written, or the writer's thread cannot start (the file is then closed again), openMixCapture says
// which with *error set.
enum class CaptureOpened { kOpen, kCannotWrite, kNoWriter };
CaptureOpened openMixCapture(const std::string& path, CapturePace pace, std::string* error);
void beginMixCapture(std::uint64_t maxFrames, CaptureDone done);

// True while the capture open goes to a named pipe.
bool mixCaptureIsPipe();

// What a pipe's capture has to say to the user since the last call (a reader awaited, arrived or
// gone, frames dropped), oldest first, each line without the program's name; the capture wakes
// the main thread when there is news. Main thread.
std::vector<std::string> takeMixCaptureNews();

// True from startMixCapture until the capture reached its limit, was done or was stopped, or
// ended by itself on a failed write or a disk that fell behind, which wakes the main thread
// (main_thread_wake.h).
bool mixCaptureRunning();

// The frames captured so far. Any thread.
std::uint64_t mixCaptureFrames();

// Stops capturing, writes what the ring holds and closes the file; true when nothing is open.
// False, with *error set when given, when a write or the close failed or the disk fell behind: the
// file then holds what was written before it.
bool stopMixCapture(std::string* error = nullptr);
