// One stream of what the scene does, made where it happens and read by everything that needs it:
// the console's lines of refused notes, and the readers attached for the rest (the events file,
// a report).
//
// Producers: the mixer's thread records the starts it made or refused on a frame; the players
// record their songs' starts and ends, the reloader each reload taken in, the main thread the
// stream's first and last frames. Two rings carry them (event_ring.h): one of the mixer's thread's
// own, single-producer, so that it never waits for a player that was preempted halfway through a
// record; and one for every other thread, whose producers take turns under a lock the mixer's
// thread never touches. A wait-free multi-producer ring would serve both, but a slot claimed by a
// preempted player would then hold up the reader; two single-producer rings keep both sides plain.
// The mixer's thread fills a record of a few numbers (names are numbers, scene_names.h) and moves
// one count: it never formats, allocates or waits, except in a render, whose mixer
// keeps no time and waits for an attached reader that fell a whole ring behind, as its capture
// waits for the disk (capture_ring.h), so that a render's events are complete.
//
// Reading: readSceneEvents, on any thread but the mixer's, takes the records of both rings in the
// order they were made (a sequence number each; records made at the same moment on two threads may
// come either way), prints the line of each refused note as the console always said it, and hands
// every record to the attached reader. Readers take turns, so a caller returns only once every
// record made before the call has been read, whichever thread read it. A record that finds its
// ring full (live, the reader fell behind) is dropped and counted; the next read hands the reader
// a kDropped record with the count, and standard error says so once.
//
// Without a reader attached only what the console prints is recorded: refusals.
#pragma once

#include <cstdint>

enum class SceneEventKind : std::uint8_t {
    kNote,          // a note started
    kRefused,       // a note refused (refusal says why)
    kSongStart,     // a song starts its passes
    kSongEnd,       // a song said it is done
    kReload,        // a reload taken in (counts: changed, started, stopped, kept on, decoded, kept)
    kControl,       // a command of remote control carried out (name: the command's text)
    kStreamStart,   // the scene begins (counts: rate, channels, seed)
    kStreamEnd,     // the scene has stopped
    kCaptureStart,  // the frame a render's or a recording's file begins on
    kDropped,       // records dropped before this one (counts[0]), made by the read
};

enum class NoteRefusal : std::uint8_t {
    kNone,
    kNoFreeChannel,  // kSoundsAtOnce notes still ring on its frame, or every voice sounds
    kNullChunk,      // the sound has no sample
};

// The mixer's words for a refusal, as the console's line gives them.
const char* refusalText(NoteRefusal refusal);

struct SceneEvent {
    SceneEventKind kind = SceneEventKind::kNote;
    NoteRefusal refusal = NoteRefusal::kNone;
    std::uint8_t distance = 0;
    std::int16_t angle = 0;
    std::int32_t song = -1;  // the song's place in the playlist, from 0 (scene_names.h names it)
    std::uint32_t pass = 0;
    std::uint32_t note = 0;  // the note's order within its pass
    std::uint32_t name = 0;  // a note's sound, a control's command (scene_names.h)
    // The output stream's frame (a render's counts from its file's first, mixer_clock.h): a
    // note's first sample, as the mix hears it; a song's start or end on its own time.
    std::int64_t frame = 0;
    std::int64_t frames = 0;  // a note's length
    std::uint32_t counts[6] = {};
    std::uint64_t sequence = 0;  // set when recorded
};

// The mixer's thread only (its rules: mixer_engine.h).
void recordMixerEvent(const SceneEvent& event);
// Any thread but the mixer's.
void recordSceneEvent(const SceneEvent& event);

// True while a reader is attached: the records beyond refusals are wanted. Any thread.
bool sceneEventsWanted();

// What becomes of a record that finds its ring full: dropped, or (a render) the mixer's thread
// waits for the reader.
enum class EventPace { kDropWhenBehind, kWaitForReader };

// Hands every record from now on to read(context, record), called by whichever thread reads;
// wake(context), when given, is called after each record is made, on the thread that made it, so
// it must return at once (a semaphore's post). Up to kMaxSceneEventReaders readers at once (the
// events file, a report, and the control port's notes out), each handed every record in turn; a
// full ring waits when any of them asks it. False, attaching nothing, when as many are attached.
// Main thread, before the records it wants are made.
constexpr int kMaxSceneEventReaders = 3;
using SceneEventReader = void (*)(void* context, const SceneEvent& event);
bool attachSceneEventReader(SceneEventReader read, void (*wake)(void* context), void* context,
                            EventPace pace);
// From the next read on, the reader read gets nothing more. Any thread but the mixer's; not from
// within a read.
void detachSceneEventReader(SceneEventReader read);

// Reads every record made so far (see above). Any thread but the mixer's.
void readSceneEvents();
// readSceneEvents unless another thread reads at the moment (false then): for a reader that
// must not wait for another that may be waiting for it.
bool tryReadSceneEvents();

// Counts records a reader dropped itself; reported as the rings' own drops are. Any thread.
void countDroppedEvents(std::uint32_t count);
// Every record dropped since the process started.
std::uint64_t droppedSceneEvents();
