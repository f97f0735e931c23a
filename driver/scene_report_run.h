// A report of the scene (--report): the render that --render makes, measured as it is made. The
// recorder (report/scene_recorder.h) reads the mix on the capture's thread, as a second reader
// beside the file (mixer/mix_capture.h), and the notes from the scene's events
// (mixer/scene_events.h), which that thread reads itself before each piece of the mix so that
// every note sounding in it is known; the songs are rendered alone meanwhile, in processes of
// their own (solo_renders.h). After the render the findings go to standard error as warnings at
// the playlist's places with one summary line, and the page is written.
//
// With --loudness only the integrated loudness and the peaks are measured, no note is read and
// one line says them.
//
// Main thread: start after start-up and before the render, finish after it, before the shutdown.
#pragma once

#include <cstdint>

struct Options;
struct Scene;

// Opens the page's file and attaches the recorder to the started-up scene. False after saying why
// (status 255) when the page cannot be written or the meters cannot measure the mix.
bool startSceneReport(const Options& options, const Scene& scene);

// After the render (its capture closed) answered renderStatus: detaches the recorder, waits for the
// songs rendered alone, says the findings and writes the page. stopped: the render was stopped
// before its end, so the songs alone are ended too. Answers renderStatus when it is not 0 (a
// failed render makes no report), else 0, or 255 when the page could not be written.
int finishSceneReport(int renderStatus, bool stopped);
