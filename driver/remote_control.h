// RemoteControl: the commands that steer a playing scene, wherever they come from (the control
// port, a replay file, the console's words and the signals), carried out on one path. Each is
// sent to the mixer's thread (mixer/mix_commands.h), which takes it at the start of the next
// buffer, or on its own frame for a replay, and carries out what belongs to the mix: levels,
// mutes, solos, and which songs' notes start. The control thread then hears the frame it took
// effect on, writes it to the control log (control/control_log.h), records a "control" scene
// event, and carries out the rest through the SteerableScene: reloads, the stop of the scene, and
// the songs' players. So a replay, taking each command on its logged frame, steers the scene as
// the live run was steered.
//
// Notes out: with subscribers or --osc-notes destinations, every note the mixer starts or refuses
// is sent as /quellvar/note or /quellvar/refused by the thread that reads the scene's events
// (never the mixer's), by the time the buffer that holds it is mixed.
//
// The songs are those of the scene as it plays now (a reload's new songs among them), matched by
// name when a command is sent, and steered in the mix by their numbers (driver/song_players.h);
// a replay's are matched as the scene starts. A song a reload removes no longer matches, and its
// solo is lifted.
//
// Threads: open, start and stop on the main thread; the port's receiving thread hands commands in
// (commandReceived); request from any thread but the mixer's; the control thread carries out; the
// reloader tells of the songs it removes and asks of the numbers it gives (SongNumberWatch).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "control/control_log.h"
#include "control/control_port.h"
#include "control/replay.h"
#include "control/replies.h"
#include "control/vocabulary.h"
#include "driver/song_players.h"
#include "mixer/mix_commands.h"
#include "mixer/scene_events.h"
#include "sync/mutex.h"

struct Options;

// One song of the scene, as the control sees it.
struct SteeredSong {
    std::string name;
    int position = 0;  // its number in the scene (driver/song_players.h)
    SongState state = SongState::Playing;
    int passes = 0;
};

// What the control reaches of the scene, outside the mix. Replaceable in tests.
class SteerableScene {
public:
    virtual ~SteerableScene() = default;
    // The songs that may be steered, as the scene plays now, in its order (a reload's new songs
    // after the others). Any thread.
    virtual std::vector<SteeredSong> songs() = 0;
    // On the control thread, once the mixer has taken the command.
    virtual void reload() = 0;
    // The scene stops as q stops it: falling to silence over fadeFrames first (-1: over the
    // --fade-out given, if any).
    virtual void stopScene(std::int64_t fadeFrames) = 0;
    // The song stops with its notes from frame of the scene on.
    virtual void stopSong(int position, std::int64_t frame) = 0;
    // The song, not playing, starts its passes anew with its first note on frame of the scene.
    // False when it cannot.
    virtual bool startSong(int position, std::int64_t frame) = 0;
};

class RemoteControl : private CommandSink, public SongNumberWatch {
public:
    RemoteControl();
    ~RemoteControl() override;
    RemoteControl(const RemoteControl&) = delete;
    RemoteControl& operator=(const RemoteControl&) = delete;

    // Before anything plays: binds the port, opens the log and reads the replay file that options
    // name, at the mixer's rate. False with *error (the library's message: the address and the
    // system's reason, FILE:LINE and the reason) when one cannot be.
    bool open(const Options& options, int rate, std::string* error);
    // True when options asked for any of the above: the mix is then steered, the console's words
    // and the signals become commands, and every command is logged.
    bool active() const { return isActive; }

    // Once the players play: the replay's commands are handed to the mixer, the port listens.
    void start(SteerableScene* scene);
    // Stops listening and carrying out; what was taken is logged first.
    void stop();

    // A command of the console or a signal (quit, fade_out, reload), on the same path as the
    // port's; false when it could not be sent. Waits up to a second for the mixer to take it, so
    // its line is in the log before the shutdown goes on.
    bool request(const Command& command, bool waitTillTaken = true);

    // True once a command from the control (not the console) stopped the scene.
    bool stoppedTheScene() const;

    std::uint64_t commandsCarriedOut() const;

    // Whether notes go out to anyone. Any thread, the mixer's too: it only reads an atomic.
    bool wantsNotes() const { return port != nullptr && port->subscribers().anyDestination(); }

    // SongNumberWatch, for the reloader: a removed song's solo is lifted (its other steering
    // stays, for the notes it still rings), and a number is unsteered when no command ever left
    // the song that held it otherwise than at unity, unmuted, unsoloed and not stopped, and none
    // waits for the mix.
    void songRemoved(int position) override;
    bool unsteered(int position) override;

private:
    struct Pending {
        Command command;
        std::vector<int> songs;            // the numbers a song command was sent to
        std::optional<UdpAddress> sender;  // none for a replay's, the console's and the signals'
        bool fromConsole = false;          // the console's words and the signals
    };

    void commandReceived(const Command& command, const UdpAddress& sender) override;
    void commandsEnd() override;
    // The songs as they stand, read once for the commands of the packets read together.
    const std::vector<SteeredSong>& receivedSongs();
    // Sends command (of the songs of songs, when a song command) to the mixer at frame; false
    // with *reason.
    bool send(const Command& command, const std::vector<SteeredSong>& songs, std::int64_t frame,
              std::optional<UdpAddress> sender, std::string* reason, std::uint64_t* id,
              bool fromConsole);
    // checkState: refuse the start of a song that plays (a replay's is looked at on its frame).
    bool toMixCommands(const Command& command, const std::vector<SteeredSong>& songs,
                       std::int64_t frame, std::uint64_t id, bool checkState,
                       std::vector<MixCommand>* out, std::string* reason) const;
    // Records with the pending command id the numbers its mix commands steer.
    void noteSongs(std::uint64_t id, const std::vector<MixCommand>& commands);
    // Unsolos the song at position, which has left the scene.
    void liftSolo(int position);
    // Whether a song command sent to position waits to be carried out.
    bool waitsForMix(int position) const REQUIRES(mutex);
    void answerStatus(const UdpAddress& to);
    void run();
    void carryOut(const Pending& pending, std::int64_t frame);
    static void sendNote(void* self, const SceneEvent& event);

    bool isActive = false;
    int rate = 0;
    std::int64_t defaultFadeFrames = 0;
    std::unique_ptr<ControlPort> port;
    std::unique_ptr<ControlLog> log;
    std::vector<ReplayEntry> replay;
    SteerableScene* scene = nullptr;

    mutable Mutex mutex;
    std::condition_variable carried;                             // a command was carried out
    std::map<std::uint64_t, Pending> pending GUARDED_BY(mutex);  // sent, not taken yet
    std::uint64_t nextId GUARDED_BY(mutex) = 1;
    std::uint64_t carriedOut GUARDED_BY(mutex) = 0;
    bool sceneStopped GUARDED_BY(mutex) = false;
    bool stopping GUARDED_BY(mutex) = false;
    // What the songs were steered to, by number, and the whole mix's gain: for status.
    struct Steered {
        float gainDb = 0;
        bool muted = false;
        bool soloed = false;
        bool stopped = false;
    };
    std::map<int, Steered> steered GUARDED_BY(mutex);
    float mixGainDb GUARDED_BY(mutex) = 0;
    // Status from afar answered in the second that began at statusWindowStart.
    std::int64_t statusWindowStart GUARDED_BY(mutex) = 0;
    int statusInWindow GUARDED_BY(mutex) = 0;

    std::optional<std::vector<SteeredSong>> batchSongs;  // the receiving thread's

    std::thread thread;
};
