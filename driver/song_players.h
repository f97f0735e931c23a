// SongPlayers: one player thread per song. A player announces its song, plays its root as many
// times as the loop count says (1000: until stopped), then announces its end, and wakes the
// console loop when it has finished (threads: driver/scene.h). Each player owns its thread, which
// it starts with a stack sized for the deepest tree (kPlayerStackBytes); a player whose thread
// cannot start is not reported, and its song does not play. The players of a scene are bounded
// (player_bound.h). The players stop by the scene's stop flag, stopAllThread, which their owner
// gives them and stopDance sets; each player hands it to its thread's play
// (patterns/song_time.h, useStopFlag), where its patterns poll it.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "driver/player_bound.h"
#include "patterns/pattern.h"
#include "patterns/play_clock.h"
#include "sync/mutex.h"

class Song;

// A pass recurses a few frames per level of its tree. The deepest tree start-up grows
// (kMaxTreeDepth levels) takes some 40 KB in an optimised build, so half a megabyte leaves a
// wide margin while 300 players still fit in 1 GB of address space; an unoptimised or sanitizer
// build's frames are many times larger, and it gets 4 KB a level.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
constexpr std::size_t kPlayerStackBytes = 256 * 1024 + std::size_t(kMaxTreeDepth) * 4 * 1024;
#else
constexpr std::size_t kPlayerStackBytes = 256 * 1024 + std::size_t(kMaxTreeDepth) * 256;
#endif

// A song a player let go when it took a newer version: its last pass's notes may still wait in
// the mixer's queue, a few buffers ahead of the stream, so it is kept until they are made.
struct LetGo {
    Song* song;
    std::int64_t monotonicMicros;  // when it was let go
    std::int64_t mixedFrames;      // what the stream had mixed then
};

// One player, its song and its thread. The player thread reads song and the handover fields; a
// reload (on the reloader's thread) hands songs over under the lock, and reads latest, its own.
struct PlayerSlot {
    PlayerSlot(Song* song, int songPosition, std::uint32_t seed, bool late);

    const int songPosition;  // the song's number in the scene (SongPlayers: song numbers)
    const std::uint32_t seed;
    const bool late;         // joined the scene after it started: its time starts at its own now
    const std::string name;  // the song's name, for its lines, whatever version plays
    Song* latest;            // the version last handed over, or the first: the reloader's
    pthread_t thread{};
    bool running = false;  // thread started and not joined yet

    Mutex handover;
    Song* song GUARDED_BY(handover);                // what the player plays; changed by the player
    Song* next GUARDED_BY(handover) = nullptr;      // handed over, not taken yet
    std::vector<LetGo> letGo GUARDED_BY(handover);  // let go by the player, not yet collected
    std::atomic<bool> removed{false};
    std::atomic<bool> halted{false};       // stopped by a command; it may be started again
    std::atomic<bool> stopPlaying{false};  // removed or halted: the pass ends at once
    std::atomic<bool> ended{false};
    std::atomic<int> passes{0};  // played since it last started, across versions
    // Started again by a command: its time starts at this moment of its clock (0: as late says).
    std::uint64_t startAtMicros = 0;
    PlayClock* clock = nullptr;  // the scene's, handed to the thread; null: the thread's own
    const std::atomic<bool>* stopAllThread = nullptr;  // the scene's, handed to the thread
    std::atomic<int>* finishedPlayers = nullptr;       // counted up as it ends; its SongPlayers'
};

// A song of the scene as its player stands, for the control's status and matching by name.
struct PlayerState {
    std::string name;
    int songPosition = 0;
    int passes = 0;
    bool stopped = false;  // by a command, and not started again
    bool ended = false;    // said it is done, by itself or stopped
};

// Told what becomes of the song numbers a reload gives up and gives again: the mix keeps its
// steering of a song (its level, mute, solo) by number (mixer/song_levels.h), so the control
// lifts a removed song's solo, which would silence the others for good, and answers whether a
// number is free of steering, so that a new song may take it as a song never steered.
// On the reloader's thread, outside the players' lock.
class SongNumberWatch {
public:
    virtual ~SongNumberWatch() = default;
    virtual void songRemoved(int songPosition) = 0;
    virtual bool unsteered(int songPosition) = 0;
};

// Song numbers. Each player's song has a number in the scene, from 0, by which the mixer orders
// and steers its notes (NoteStart::songPosition, mixer/scheduled_starts.h) and the scene's events
// name it (mixer/scene_names.h): the songs start-up plays are numbered by their place in the
// playlist; a song a reload adds takes the lowest number a removed song gave up once its player
// was joined (every note of it made), if the watch finds that number unsteered, or else the next
// number never given. So the numbers in use stay about as many as the songs of the scene however
// many reloads come. A player's generator is seeded by its song's order of start instead, counting
// every song start-up played or skipped and every song a reload added, as the numbers were
// before any was given again.
class SongPlayers {
public:
    // stopAllThread, false until stopDance sets it, outlives the players.
    explicit SongPlayers(std::atomic<bool>& stopAllThread) : stopAllThread(stopAllThread) {}
    ~SongPlayers();  // joins any player still running, as stopDance does
    SongPlayers(const SongPlayers&) = delete;
    SongPlayers& operator=(const SongPlayers&) = delete;

    // The most players that play at once (kDefaultPlayerBound until set). Main thread, before
    // letsDance.
    void setPlayerBound(int bound) { playerBound = bound; }

    // Starts one player per song of songs, in playlist order, playing on clock (which outlives
    // them), up to the bound: the songs past it do not start, and one line on standard error
    // says how many. The player of the n-th song (from 1) seeds its thread's generator with
    // streamSeed(sceneSeed, n) before its first pass.
    void letsDance(const std::list<Song*>& songs, std::uint32_t sceneSeed,
                   PlayClock& clock = livePlayClock());

    // From the next letsDance on, only the song named name plays (empty: every song): the others
    // keep their positions and start no player, so its generator is seeded as in the whole scene
    // and it makes the same choices. Main thread.
    void setSoloSong(const std::string& name) { soloSong = name; }
    // Whether letsDance starts a player for song: every song, or the solo one.
    bool playsInScene(const Song& song) const;

    // Sets the stop flag and joins every player in start order.
    void stopDance();

    // True when every player that started has printed its " done" line. Main thread only.
    bool allPlayersFinished() const;

    // How many players have started. Main thread only.
    int startedPlayerCount() const;

    // How many players have started and not yet finished. Any thread: it only reads counters.
    int playingPlayerCount() const;

    // What a reload does to the players, on the reloader's thread while they play (the main
    // thread touches none of it until the reloader has stopped). A player takes a song handed over
    // at the end of the pass it is playing, on its own thread, and lets the old one go.

    // The players not removed, in start order; a player whose song has ended by itself is among
    // them.
    std::vector<PlayerSlot*> scenePlayers();
    // Hands song to the player, to take at the end of its pass; answers the song handed before and
    // never taken, which no player ever walked (the caller deletes it), or null.
    Song* handOverSong(PlayerSlot* player, Song* song);
    // The player starts no note from now on and ends with its " done" line at the end of its
    // pass; answers the song handed and never taken, as handOverSong does.
    Song* removePlayer(PlayerSlot* player);
    // Starts a player for song, which joins the scene now, with its "playing " line: a number as
    // above, the clock letsDance was given, and its generator seeded from the scene's seed and
    // the song's order of start. False, starting nothing, when the players not removed and still
    // playing are at the bound already (the caller says so).
    bool startLatePlayer(Song* song, std::uint32_t sceneSeed);
    // Told of the numbers a reload frees and gives; none: every number is free of steering. Main
    // thread, before the reloads start.
    void watchSongNumbers(SongNumberWatch* watch) { numberWatch = watch; }
    // The bound setPlayerBound gave.
    int bound() const { return playerBound; }
    // The songs players have let go whose every note has been made, and those of removed players
    // that have ended (their threads joined): nothing reads them any more. waiting tells whether
    // more are still to come.
    std::vector<Song*> collectLetGoSongs(bool* waiting);

    // The songs of the scene as it plays now: every player not removed, in start order (a
    // reload's new songs last). Any thread.
    std::vector<PlayerState> sceneSongs();

    // What a command does to one song's player (driver/remote_control.h), on the control's
    // thread. stopPlayer: the player of the song numbered songPosition starts no more notes, ends
    // its pass at once and says it is done; false when none plays it. restartPlayer: that song,
    // not playing (ended or stopped, its player then waited for as it ends its pass), starts its
    // passes anew from its first note, its time starting at micros of the play clock, with its
    // "playing " line and the generator it first started with; false when it plays or is not
    // there.
    bool stopPlayer(int songPosition);
    bool restartPlayer(int songPosition, std::uint64_t micros);

private:
    void startPlayer(Song* song, std::uint32_t sceneSeed, bool late);
    // A late player's number: the lowest one given up and unsteered, or the next never given.
    int lateSongPosition();
    // The players that count against the bound: not removed, and not ended.
    int boundPlayers();
    // Every player slot, started or not.
    int slotCount();

    // Every player, in start order, each owning its thread; added to and taken from by letsDance,
    // a reload and stopDance only, which never run at once; a command's stop and start find their
    // player in it under the lock too.
    Mutex slots;
    std::list<PlayerSlot> lst_thread GUARDED_BY(slots);
    std::atomic<int> startedPlayers{0};
    std::atomic<int> finishedPlayers{0};
    std::atomic<bool>& stopAllThread;  // the scene's stop flag
    // Given by letsDance, then by the reloader alone: never at once.
    int nextSongPosition = 0;                           // the next number never given
    std::uint32_t nextSeedStream = 0;                   // songs started or skipped so far
    std::set<int> freeSongPositions GUARDED_BY(slots);  // given up by removed players joined
    SongNumberWatch* numberWatch = nullptr;
    int playerBound = kDefaultPlayerBound;
    std::string soloSong;                 // the one song letsDance starts; empty: every song
    PlayClock* clock = &livePlayClock();  // the one letsDance was given
};

// The body of a player thread, on the calling thread, its play clock and the stop flag it was
// handed (useStopFlag): song is the Song to play, as the first of the playlist. Always returns 0.
int threadPlay(void* song);

// Plays song as the player of the song at songPosition in the playlist (from 0), on the calling
// thread as threadPlay does. Always returns 0.
int playSong(Song* song, int songPosition);
