// Captures what the mixer mixes, after the mix, into a WAV file (16-bit, at the mixer's rate and
// channels) through libsndfile. The mix goes to the file a few buffers at a time, and the header is
// brought up to date with every write, so the file is valid whenever the program ends, even at
// once by a second signal (it then lacks at most the last few buffers). One capture at a
// time, main thread only; the writing itself runs on the mixer's thread.
#pragma once

#include <cstdint>
#include <string>

// Called on the mixer's thread after each buffer has been mixed and written, with the frames
// written so far; true ends the capture there (that buffer is the last written).
using CaptureDone = bool (*)(std::uint64_t framesWritten);

// Opens path and starts writing every buffer the open mixer mixes from the next one on, at most
// maxFrames frames in all (0: no limit; the last buffer is cut to fit), calling done after each
// buffer when given. False with *error set when the file cannot be written.
bool startMixCapture(const std::string& path, std::uint64_t maxFrames, CaptureDone done,
                     std::string* error);

// The two halves of startMixCapture, for a caller that must know the file can be written before
// it starts anything, and start writing later: openMixCapture opens path (false with *error set
// when it cannot be written) and writes no mix; beginMixCapture then writes from the next buffer
// on, and does nothing when no file is open.
bool openMixCapture(const std::string& path, std::string* error);
void beginMixCapture(std::uint64_t maxFrames, CaptureDone done);

// True from startMixCapture until the capture reached its limit, was done or was stopped.
bool mixCaptureRunning();

// The frames written so far. Any thread.
std::uint64_t mixCaptureFrames();

// Stops writing and closes the file; true when nothing is open. False, with *error set when given,
// when a write or the close failed: the file then holds what was written before it.
bool stopMixCapture(std::string* error = nullptr);
