// Commands that steer the mix while it plays, handed from other threads to the mixer's. The
// mixer's thread takes them at the start of every buffer, before it starts that buffer's notes
// and mixes its channels, so a command takes effect on the first frame of the next buffer mixed
// after it arrives; one given a frame (a replay's) waits for the buffer that holds that frame and
// takes effect on it. Each taken command is stamped with the frame it took effect on and handed
// back (nextTakenCommand), so that another thread logs it and carries out what the mixer cannot
// (a reload, a stop of the scene, a song's player).
//
// The queue is a bounded ring of plain records (event_ring.h): the mixer's thread never waits for
// a sender and never allocates; a full queue refuses what is sent. Senders take turns under a lock
// of their own, which the mixer's thread never touches; the commands of a replay are handed over
// whole before the mix begins and read there in order, so a render takes them on their frames
// however fast it mixes.
//
// Threads: sendMixCommands, nextTakenCommand and commandCarriedOut on any thread but the mixer's
// (one thread takes what was taken); takeMixCommands and awaitCommandsCarriedOut on the mixer's;
// releaseCommandWaits on any; scheduleMixCommands and resetMixCommands while no buffer is mixed
// with commands (before the mix starts, or after it has stopped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class MixCommandKind : std::uint8_t {
    kNothing,     // nothing for the mix: the command is only stamped with its frame and handed back
    kMixGain,     // the whole mix's level: factor over rampFrames
    kSongGain,    // a song's level, its ringing notes included: factor over rampFrames
    kSongMute,    // the song falls silent over rampFrames, and its notes stop starting
    kSongUnmute,  // and comes back
    kSongSolo,    // while any song is soloed only soloed songs sound (as a mute of the others)
    kSongUnsolo,
    kSongStop,   // the song's notes stop starting; those ringing ring out
    kSongStart,  // its notes start again
};

// The frame of a command to take effect as soon as the mixer takes it.
constexpr std::int64_t kWhenTaken = -1;

struct MixCommand {
    MixCommandKind kind = MixCommandKind::kNothing;
    int song = -1;  // the song's place in the scene, from 0, for the song kinds
    double factor = 1;
    std::int64_t rampFrames = 0;
    std::int64_t frame = kWhenTaken;
    std::uint64_t id = 0;  // the sender's, handed back
    bool handBack = true;  // false for all but the last record of a command of several songs
};

struct TakenCommand {
    std::uint64_t id = 0;
    std::int64_t frame = 0;  // the first frame of the scene mixed with the command's effect
};

// Queues the commands, all of them or (false, when the queue lacks room for them all) none.
bool sendMixCommands(const MixCommand* commands, std::size_t count);

// Where the scene's frame 0 lies in the stream (the frame its songs' time starts on): every frame a
// command is given or stamped with counts from there, so that a run's log replays on the same
// frames of the scene whenever its stream began. Until it is set (and after resetMixCommands), the
// commands given a frame wait. Any thread; the mixer's thread may set it on the
// buffer the scene begins with, before it takes that buffer's commands.
void setSceneOriginFrame(std::int64_t streamFrame);
// Where it was set; 0 before.
std::int64_t sceneOriginFrame();

// The commands of a replay, in the order of their frames (none kWhenTaken), taken on those frames
// alongside the queue's.
void scheduleMixCommands(std::vector<MixCommand> commands);

// Drops every command queued, scheduled and taken, and forgets what the songs were steered to.
void resetMixCommands();

// The mixer's thread, at the start of the buffer of frames [bufferStart, bufferStart + frames):
// carries out every command due in it.
void takeMixCommands(std::int64_t bufferStart, std::int64_t frames);

// The next command taken, oldest first; false when none waits.
bool nextTakenCommand(TakenCommand* taken);

// Called on the mixer's thread after it took a command that is handed back, to wake whoever
// reads them; it must return at once. Null for none. Before the mix starts.
void setTakenCommandWake(void (*wake)());

// What is carried out of a command off the mixer's thread (a song's player started or stopped)
// comes a moment after the mix took it. Live that moment is far shorter than the latency of a
// note; a render mixes flat out, its players running ahead of it, so its mixer's thread waits
// at the start of each buffer (awaitCommandsCarriedOut) until the reader has said of every
// command handed back that it has been carried out (commandCarriedOut), or the wait is released
// for good (releaseCommandWaits, until resetMixCommands). Live play never waits for it.
void commandCarriedOut();
void awaitCommandsCarriedOut();
void releaseCommandWaits();
