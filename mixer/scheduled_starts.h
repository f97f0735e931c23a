// Note starts handed to the mixer's thread, in live play and in rendering alike. A start names its
// stream frame and waits in a short-locked queue; the music hook, which the mixer runs at the
// start of every buffer before it mixes the channels, makes the starts whose frame falls in that
// buffer, each on a voice that begins (frame - buffer start) frames into it (note_voices.h). So a
// note takes its voice less than one buffer before it sounds, however early it was handed over.
// A start whose frame has already been mixed begins at once and counts as late.
//
// The starts due in one buffer are made in the order of their frames, and those on one frame in a
// fixed order (StartOrder), which decides the voices and the refusals whatever order the threads
// queued them in: a start is refused when kSoundsAtOnce notes still ring on its frame
// (mixer_clock.h). Each start made or refused is recorded in the scene's events (scene_events.h):
// the mixer's thread only records, and a refusal's line is printed by whichever thread reads them
// next (the main thread, which each refusal wakes, or a player before it says its song is done).
//
// The commands that steer the mix (mix_commands.h) are taken at the start of every buffer, before
// its starts are made; a song that is silent or stopped on a start's frame (song_levels.h) has that
// start dropped, unmade and unrefused, and every start made carries its song's level.
//
// The hook then mixes every voice into the buffer: the mixer's channels play nothing, so its
// music is the whole mix.
//
// Threads: scheduleChunk and scheduledStarts on any thread; startDueChunks on the mixer's, which
// never waits or allocates once warm (the mixer's thread's rules: mixer_engine.h);
// dropScheduledStarts under the audio lock.
#pragma once

#include <SDL_mixer.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Where a start stands among those due on the same frame: by song, then pass, then note.
struct StartOrder {
    int song;
    std::uint32_t pass;
    std::uint32_t note;
};

// Queues chunk to start at angle and distance so that its first frame is mixed at stream frame
// frame of the mixer's clock (mixer_clock.h); *name (borrowed until the start is made or dropped)
// tells its starts apart for dropScheduledStarts, and soundName (scene_names.h) names it in its
// event and a refusal's line. Never waits for the mixer.
void scheduleChunk(const Mix_Chunk& chunk, std::int64_t frame, short angle, unsigned char distance,
                   const std::string* name, std::uint32_t soundName, const StartOrder& order);

// The music hook (Mix_HookMusic) that makes the starts due in the buffer about to be mixed.
void startDueChunks(void* unused, Uint8* stream, int bytes);

// Makes room for starts queued at once, on the thread that calls it, so that neither a player's
// push nor the mixer's thread allocates for them (a render's starts are queued on the mixer's
// thread). Under the audio lock; startMixerEngine calls it.
void reserveScheduledStarts(std::size_t starts);

// Drops the starts not made yet of chunk or named by name; every one of them for null and null.
void dropScheduledStarts(const Mix_Chunk* chunk, const std::string* name);

// The starts queued and not yet made.
int scheduledStarts();

// The starts the mixer has refused since the process started. Any thread: it reads a counter.
std::uint64_t refusedStartCount();
