// The engine on the mixer just opened: its stream clock (mixer_clock.h) and the music hook, which
// it alone installs, that makes the queued note starts on their frames (scheduled_starts.h),
// after the per-buffer work of a render when one is given, and then mixes every note sounding
// (note_voices.h). The one place that ties them together, so none needs the others' set-up.
//
// The mixer's thread. SDL's audio thread mixes every buffer in one callback: this engine's music
// hook first, which mixes the notes, then SDL_mixer's channels (which play nothing), then the
// effects on the whole mix (the stream clock, mix_level.h) and the post-mix (mix_capture.h). A
// buffer is due at the device every 23 ms at the default rate, and whatever the callback waits for
// is heard as a gap. So code that runs there (each such file says so, pointing here):
//   - never allocates or frees memory, and never formats text (std::string, snprintf, SDL's
//     error text, which SDL formats): its tables are sized before the first buffer;
//   - never prints, writes a file or makes a call that may block: what it has to say it records
//     in a bounded ring of plain records (scene_events.h, capture_ring.h) and wakes the thread
//     that says it (main_thread_wake.h), which must return at once;
//   - takes no lock another thread may hold for long: only the queue of starts, held by a player
//     for one push, and the audio lock SDL holds for it already; everything else it shares is
//     atomic, or written only while it is held by the audio lock;
//   - never sleeps or waits for another thread. Two outputs with no device to hear a gap are the
//     exceptions. A render's mixer keeps no time, so there it waits for the players to settle
//     (patterns/mixed_clock.h), for the disk (capture_ring.h) and for the events' reader
//     (scene_events.h), all of which a live mixer drops rather than waits for. And the silent
//     output that stands in for the dummy driver (silent_output.h) sleeps out the rest of each
//     buffer not yet due, under the audio lock, for a millisecond or so: the driver would have
//     slept on this thread itself, and the stream keeps the true rate by it. A real device never
//     gets that pacer.
// Code on any other thread that changes what the mixer's thread reads does so under AudioLock
// (audio_device.h), or through atomics.
//
// Threads: startMixerEngine on the main thread, after openAudioDevice and before any player runs;
// setBufferWork and dropQueuedStarts on any thread but the mixer's.
#pragma once

#include <cstdint>

// Drops the starts queued for an earlier stream, starts the clock of the open mixer and installs
// the hook that makes the starts. False, with SDL's error set, when the clock cannot start.
bool startMixerEngine();

// Work done on the mixer's thread at the start of every buffer, before the starts due in it are
// made: a render moves its clock there and hands over the notes due (patterns/mixed_clock.h).
// frames: the frames of the buffer. False holds the starts back for that buffer (a render whose
// take is over makes none).
using BufferWork = bool (*)(void* context, int frames);

// From the next buffer on, work(context, frames) begins every buffer; null for none (live play).
// Under AudioLock, so that it begins on the same buffer as what else is set there.
void setBufferWork(BufferWork work, void* context);

// Drops every start queued and not made yet.
void dropQueuedStarts();
