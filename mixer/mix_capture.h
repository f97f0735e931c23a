// Captures what the mixer mixes, after the mix, into a file (16-bit, at the mixer's rate and
// channels) through libsndfile, in the format its extension names (capture_format.h): WAV up to
// the 4 GB it can hold, FLAC, Wave64 or RF64 without a limit. The mixer's thread only copies each
// buffer into a ring of some seconds; the ring's own thread writes it to the file a few buffers at
// a time, so a slow disk never holds up the mix. The header is brought up to date with every write,
// so the file is valid whenever the program ends, even at once by a second signal (it then lacks at
// most the frames not yet written); a FLAC file's count of frames is written when it is closed. One
// capture at a time, main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "mixer/capture_ring.h"

// Called on the mixer's thread after each buffer has been mixed and captured, with the frames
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

// A second reader of every frame captured from the next beginMixCapture on (null: none), handed
// them after the file on the ring's thread, never the mixer's, with context; false from it ends the
// capture as a failed write does. Main thread, while no capture runs; it stays set until changed.
void setMixCaptureReader(CaptureRing::Sink reader, void* context);

// The two halves of startMixCapture, for a caller that must know the file can be written before
// it starts anything, and start writing later: openMixCapture opens path (false with *error set
// when it cannot be written) and writes no mix; an empty path opens no file, for a capture that
// only its reader takes; beginMixCapture then writes from the next buffer
// on, and does nothing when no file is open.
bool openMixCapture(const std::string& path, std::string* error);
void beginMixCapture(std::uint64_t maxFrames, CaptureDone done, CapturePace pace);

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
