// The stream clock of the open mixer (stream_clock.h): an effect run after every mixed buffer
// counts the frames mixed since the mixer opened and reports each buffer, with the monotonic time
// it was mixed at, to one StreamClock that players read. And the note start that lands on a chosen
// frame of the next buffer (note_voices.h), under the audio lock, which the mixer's thread makes
// for the starts players queue (scheduled_starts.h, which stands above this clock).
//
// Threads: startMixerClock runs on the main thread while no player runs; the effect and startChunk
// run on the mixer's thread (its rules: mixer_engine.h); everything else on any thread.
#pragma once

#include <SDL_mixer.h>

#include <cstdint>

#include "mixer/mixer_settings.h"
#include "mixer/scene_events.h"
#include "mixer/stream_clock.h"

// Makes the clock of the mixer just opened, at its rate, counting from 0, and waits for the first
// buffer mixed; startMixerEngine (mixer_engine.h) calls it after every Mix_OpenAudio. False, with
// SDL's error set, when the counting effect cannot be registered or the device mixes nothing
// within a second.
bool startMixerClock();
// The clock of the open mixer. Before startMixerClock: a clock at the default rate that never
// moves.
StreamClock& mixerClock();
// Under the audio lock: the next buffer mixed is frame 0 again, and the clock's mapping starts
// anew there. A render calls it as it begins, so that its stream's frames are its file's, the
// same in every run, however long the mixer ran before.
void restartMixerClockCount();

// The stream frame a note at logical time micros (its song's time, at rate) is aimed at, a fixed
// latency on (mixer_settings.h); a song's own events are given their frames the same way.
inline std::int64_t noteFrameAt(std::uint64_t micros, int rate) {
    return framesInMicros(micros, rate) + kStartLatencyFrames;
}

// What startChunk did: the voice (-1 when the start was refused, and why), the stream frame the
// sound's first sample is mixed on and its length in frames.
struct ChunkStart {
    int channel = -1;
    NoteRefusal refusal = NoteRefusal::kNone;
    std::int64_t firstFrame = 0;
    std::int64_t frames = 0;
};
// For frame: start as soon as possible, at the first frame of the next buffer mixed.
constexpr std::int64_t kNextBuffer = -1;

// Starts sound once on a free voice (note_voices.h) at the position, so that its first frame is
// mixed at stream frame frame, or in the next buffer for kNextBuffer, at the level of song (-1:
// as it is). A frame already mixed starts in the next buffer and counts as a late start. A frame
// further ahead than a buffer would start early: the queued starts are made in the buffer that
// holds their frame. Refused when kSoundsAtOnce notes still ring on the frame its sound would
// begin on; the starts must come in the order of those frames.
// Runs on the mixer's thread too, so it sets no error text (which SDL formats): a refusal says why
// in its answer.
ChunkStart startChunk(const Mix_Chunk& sound, std::int64_t frame, short angle,
                      unsigned char distance, int song = -1);

// Starts aimed at a frame that had been mixed already, counted since the process started.
std::int64_t lateStarts();
