// What the driver adds to the scene's events (mixer/scene_events.h), and the --events file
// (events/events_file.h) that writes them: the stream's first and last frame, the songs' starts
// and ends, and each reload taken in. The mixer's thread records the notes itself.
#pragma once

#include <cstdint>
#include <string>

#include "mixer/scene_events.h"

struct Options;

// With --events: opens the file (live or for a render) and records the stream's start, with the
// rate, the speakers and seed. Before any player starts. False after saying why when the file
// cannot be written; true without --events.
bool startSceneEvents(const Options& options, std::uint32_t sceneSeed);

// Records the stream's end and closes the events file, once the players have been joined.
void endSceneEvents();

// A song at songPosition in the playlist starts its passes (kSongStart) or has said it is done
// (kSongEnd), on its player's thread, its song's logical time then logicalMicros: its first pass
// begins, or its last has ended, on the frame a note at that time would sound on.
void recordSongEvent(SceneEventKind kind, int songPosition, std::uint64_t logicalMicros);

// A reload was taken in: the songs that change at their next pass, start, stop and play on, and
// the sounds decoded and kept. On the reloader's thread.
void recordReloadEvent(int changed, int started, int stopped, int kept, int decoded,
                       int soundsKept);
