// Render mode and recording. A render plays the scene through the same players, trees, notes and
// mixer channels as a live run, with the mixer as the clock (patterns/mixed_clock.h): SDL's disk
// driver mixes flat out into /dev/null, so no device is touched, and the mix of every buffer from
// the players' start on goes to a file (mixer/mix_capture.h). A recording plays live and
// writes the same capture of the mix.
#pragma once

#include <cstdint>
#include <string>

// Points SDL's audio at the disk driver writing to /dev/null with no delay between buffers.
// Start-up calls it for a render before it opens the audio.
void useRenderAudio();

// Renders the started-up scene, its songs seeded from sceneSeed, to path (empty: to no file, for
// the capture's reader alone): lengthMillis of it, or
// (0) until every song has ended and the last sound has rung out. Prints why and answers
// kRenderRefused when the scene has an endless song and no length; answers kRenderCannotWrite when
// path cannot be written. Otherwise starts the players, returns once the render is complete or
// stopped (a signal, or "q" on the console) with the file closed, and answers 0. A progress line
// goes to standard error when it is a terminal.
constexpr int kRenderRefused = 2;
constexpr int kRenderCannotWrite = 255;

// False after saying why when a render of lengthMillis (0: until the scene ends) would never end:
// a song that plays endlessly and no length. renderScene asks it first.
bool renderEnds(std::uint64_t lengthMillis);
int renderScene(const std::string& path, std::uint64_t lengthMillis, std::uint32_t sceneSeed);

// Starts writing the mix of the started-up scene to path, from the next buffer on, until the
// shutdown. False after printing why when path cannot be written.
bool startRecording(const std::string& path);

// When the recording has ended by itself (a write failed, or the disk fell behind), closes its file
// and says so on standard error, at once rather than at the shutdown; the scene plays on. Main
// thread, while the players run.
void checkRecording();

// Closes the file of a render or a recording and puts the live clock back; nothing without one.
// The shutdown calls it once the players have been joined, before the songs are deleted.
void finishRenderAndRecording();

// True once a write to the file of a render or a recording failed (said then on standard error):
// the take is incomplete, and the run ends with status 255 as when the file cannot be opened.
bool captureWriteFailed();
