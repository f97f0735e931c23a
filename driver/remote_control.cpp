/*
 * Carries each steering command from its source through the mixer and back. A command gets an id
 * and an entry in pending, becomes one or more mix commands that share the id, and goes to the
 * mixer; when the mixer hands the id back, the control thread removes the entry and carries out
 * the rest. The entry must exist before the mixer can see the id, since an id without one is
 * passed over. The mutex guards pending and the steered state, and is let go before calls into the
 * scene. Status requests skip this path and are answered where they arrive.
 */
#include "driver/remote_control.h"

#include <pthread.h>
#include <semaphore.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

#include "driver/control_pacing.h"
#include "driver/options.h"
#include "mixer/mix_level.h"
#include "mixer/mixer_clock.h"
#include "mixer/monotonic_time.h"
#include "mixer/scene_events.h"
#include "mixer/scene_names.h"
#include "mixer/song_levels.h"
#include "text/console_lines.h"

namespace {

// Status from another machine is answered this often a second at most: a forged sender could
// otherwise be sent many replies for each small request.
constexpr int kStatusFromAfarPerSecond = 10;

// The control thread's wake, posted by the mixer's thread and the events' producers, which must
// never wait: sem_post does not.
sem_t wake;

void postWake() { sem_post(&wake); }
// On whichever thread made a scene event, the mixer's included: a look at an atomic, and a post.
void postWakeForNotes(void* control) {
    if (static_cast<RemoteControl*>(control)->wantsNotes()) sem_post(&wake);
}

// Taken from the steady clock, so setting the system's time neither stretches nor cuts short the
// status window.
std::int64_t nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Rests on the order of CommandKind: each kind from SongGain on counts as a song command, so a new
// kind for the whole scene belongs before SongGain.
bool isSongCommand(CommandKind kind) { return kind >= CommandKind::SongGain; }

MixCommandKind mixKindOf(CommandKind kind) {
    switch (kind) {
        case CommandKind::Gain:
            return MixCommandKind::kMixGain;
        case CommandKind::SongGain:
            return MixCommandKind::kSongGain;
        case CommandKind::SongMute:
            return MixCommandKind::kSongMute;
        case CommandKind::SongUnmute:
            return MixCommandKind::kSongUnmute;
        case CommandKind::SongSolo:
            return MixCommandKind::kSongSolo;
        case CommandKind::SongUnsolo:
            return MixCommandKind::kSongUnsolo;
        case CommandKind::SongStop:
            return MixCommandKind::kSongStop;
        case CommandKind::SongStart:
            return MixCommandKind::kSongStart;
        // Reload, quit and fade-out change no level here, yet they still go through the mixer,
        // which gives them the frame they are logged on.
        default:
            return MixCommandKind::kNothing;
    }
}

// Frames go out counted from the scene's origin: with the origin at 1000 and a rate of 48000, an
// event at frame 49000 is reported as frame 48000, 1 second. A rate of zero gives 0 seconds
// instead of a division by zero.
NoteReport reportOf(const SceneEvent& event, int rate) {
    NoteReport note;
    note.song = sceneSongName(event.song);
    note.sound = sceneNameText(event.name);
    note.frame = event.frame - sceneOriginFrame();
    note.seconds = rate > 0 ? float(double(note.frame) / rate) : 0;
    note.angle = event.angle;
    note.distance = event.distance;
    return note;
}

}  // namespace

// The scene events' reader: every note that starts or is refused, to the subscribers.
void RemoteControl::sendNote(void* self, const SceneEvent& event) {
    auto* control = static_cast<RemoteControl*>(self);
    if (event.kind != SceneEventKind::kNote && event.kind != SceneEventKind::kRefused) return;
    // This also guards the use of port below: wantsNotes is false when there is no port.
    if (!control->wantsNotes()) return;
    const NoteReport note = reportOf(event, control->rate);
    control->port->sendToSubscribers(event.kind == SceneEventKind::kNote
                                         ? noteReply(note)
                                         : refusedReply(note, refusalText(event.refusal)));
}

// The count starts at zero, so the control thread sleeps until the first post. The semaphore
// belongs to the whole file, not to the object, so two RemoteControls must not live at once.
RemoteControl::RemoteControl() { sem_init(&wake, 0, 0); }

RemoteControl::~RemoteControl() {
    // The control thread has to be joined before the semaphore it waits on is destroyed.
    stop();
    sem_destroy(&wake);
}

bool RemoteControl::open(const Options& options, int mixerRate, std::string* error) {
    // Set before the replay is read, which needs the rate to place its commands.
    rate = mixerRate;
    defaultFadeFrames = framesInMillis(options.fadeOutMillis, rate);
    isActive = options.osc || !options.controlLog.empty() || !options.replay.empty();
    if (!options.replay.empty() && !readReplayFile(options.replay, rate, &replay, error)) {
        return false;
    }
    if (!options.controlLog.empty()) {
        log = ControlLog::open(options.controlLog, error);
        if (log == nullptr) return false;
    }
    // The note destinations are fixed subscribers of the port, so they are looked at only when a
    // port is asked for. Each has to resolve, or opening fails as a whole.
    if (options.osc) {
        port = ControlPort::open(*options.osc, error);
        if (port == nullptr) return false;
        for (const EndpointAddress& destination : options.oscNotes) {
            UdpAddress resolved;
            if (!resolveUdpAddress(destination, &resolved, error)) return false;
            port->subscribers().addFixed(resolved);
        }
    }
    return true;
}

void RemoteControl::start(SteerableScene* steerable) {
    if (!isActive) return;
    scene = steerable;
    // Set before the replay is scheduled, so that the mixer has a way to wake the control thread
    // from the first command it takes.
    setTakenCommandWake(postWake);
    const std::vector<SteeredSong> songs = scene->songs();
    for (const SteeredSong& song : songs) nameSceneSong(song.position, song.name);
    // The replay's commands go to the mixer whole, each on its frame; a pattern that matches no
    // song of the scene as it starts is said and skipped.
    std::vector<MixCommand> scheduled;
    for (const ReplayEntry& entry : replay) {
        std::vector<MixCommand> commands;
        std::string reason;
        std::uint64_t id = 0;
        {
            // The lock covers only the entry's creation, because noteSongs below takes the same
            // mutex again.
            MutexLock lock(mutex);
            id = nextId++;
            pending[id] = Pending{entry.command, {}, std::nullopt, false};
        }
        if (!toMixCommands(entry.command, songs, entry.frame, id, false, &commands, &reason)) {
            printErrorLine("quellvar: replay line " + std::to_string(entry.line) + ": " +
                           formatCommand(entry.command) + ": " + reason);
            MutexLock lock(mutex);
            // Without this, the entry of a skipped command would stay in pending for good, as no
            // mix command carries its id.
            pending.erase(id);
            continue;
        }
        // The numbers are recorded before scheduling, since carryOut steers the songs it finds in
        // the entry.
        noteSongs(id, commands);
        scheduled.insert(scheduled.end(), commands.begin(), commands.end());
    }
    scheduleMixCommands(std::move(scheduled));
    // A command taken before this thread runs is not missed: the semaphore keeps the count of
    // posts.
    thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "quellvar-ctl");  // for ps and the benchmark
        run();
    });
    // The port comes last, when the scene is set and the control thread can already carry out what
    // arrives.
    if (port != nullptr) {
        attachSceneEventReader(sendNote, postWakeForNotes, this, EventPace::kDropWhenBehind);
        // While messages keep coming, they are read once a buffer, just before it.
        port->start(this, [] { return microsUntilControlRead(mixerClock(), monotonicMicros()); });
        // Said, since a port of 0 is the one the system chose.
        printErrorLine("quellvar: osc: listening on " + port->localAddress().text());
    }
}

// Shuts down from the sources inward: first the port, then the control thread, then the hooks into
// the mixer. A second call returns at once, as the thread is no longer joinable. It must not run
// on the control thread, which would then join itself.
void RemoteControl::stop() {
    if (!thread.joinable()) return;
    if (port != nullptr) {
        port->stop();
        detachSceneEventReader(sendNote);
    }
    {
        MutexLock lock(mutex);
        // Set under the mutex that send checks it under, so a command is either registered before
        // the stop or refused.
        stopping = true;
    }
    // The flag alone would not wake a thread asleep in sem_wait.
    sem_post(&wake);
    thread.join();
    // A render's mix waits for what it takes to be carried out: nothing is, from now on.
    releaseCommandWaits();
    setTakenCommandWake(nullptr);
    // Looked at after the join, when the control thread can write no further line.
    if (log != nullptr && log->failure() != 0) {
        printErrorLine(std::string("quellvar: the control log lacks lines: ") +
                       std::strerror(log->failure()));
    }
}

// False before start and after stop. True means that the command was sent, even when the wait
// below runs out. The wait ends when run removes the entry, so waiting on the control thread
// itself would block for the whole second.
bool RemoteControl::request(const Command& command, bool waitTillTaken) {
    if (!isActive || !thread.joinable()) return false;
    std::string reason;
    std::uint64_t id = 0;
    if (!send(command, scene->songs(), kWhenTaken, std::nullopt, &reason, &id, true)) {
        return false;
    }
    if (!waitTillTaken) return true;
    // The mixer takes it within a buffer: a second is far beyond, for a device that stalled.
    MutexLock lock(mutex);
    carried.wait_for(lock.native(), std::chrono::seconds(1),
                     [&]() REQUIRES(mutex) { return pending.count(id) == 0; });
    return true;
}

bool RemoteControl::stoppedTheScene() const {
    MutexLock lock(mutex);
    return sceneStopped;
}

std::uint64_t RemoteControl::commandsCarriedOut() const {
    MutexLock lock(mutex);
    return carriedOut;
}

// Keeps the list until commandsEnd, so the commands of one batch are matched against the same
// songs and the scene is asked once. Only the receiving thread may call it, as batchSongs has no
// lock.
const std::vector<SteeredSong>& RemoteControl::receivedSongs() {
    if (!batchSongs) batchSongs = scene->songs();
    return *batchSongs;
}

void RemoteControl::commandReceived(const Command& command, const UdpAddress& sender) {
    // Status changes nothing, so it takes no id, waits for no buffer and is not logged.
    if (command.kind == CommandKind::Status) {
        answerStatus(sender);
        return;
    }
    std::string reason;
    std::uint64_t id = 0;
    if (!send(command, receivedSongs(), kWhenTaken, sender, &reason, &id, false)) {
        port->refuse(sender, commandAddress(command), reason);
    }
}

void RemoteControl::commandsEnd() { batchSongs.reset(); }

// Turns one command into mix commands: one for the whole scene, or one per matching song. Those of
// a song command share the id, and only the last asks for it back: for songs 2, 5 and 9, handBack
// is false, false, true. The command is thus carried out once, after its last part is taken. On
// false, out may already hold some songs, and the caller must discard it.
bool RemoteControl::toMixCommands(const Command& command, const std::vector<SteeredSong>& songs,
                                  std::int64_t frame, std::uint64_t id, bool checkState,
                                  std::vector<MixCommand>* out, std::string* reason) const {
    MixCommand mix;
    mix.kind = mixKindOf(command.kind);
    mix.frame = frame;
    mix.id = id;
    const float seconds = command.hasSeconds ? command.seconds : kDefaultRampSeconds;
    // Rounded, not cut: 0.7 as a float times 1e6 is about 699999.99, which becomes 700000
    // microseconds and not 699999.
    mix.rampFrames = framesInMicros(std::uint64_t(std::llround(double(seconds) * 1e6)), rate);
    mix.factor = gainFactor(command.gainDb);
    if (!isSongCommand(command.kind)) {
        out->push_back(mix);
        return true;
    }
    for (const SteeredSong& song : songs) {
        if (!songMatches(command.songs, song.name)) continue;
        // One match out of range refuses the whole command, even when songs before it could be
        // steered.
        if (song.position >= steeredSongs()) {
            *reason = "song \"" + song.name + "\" is past the " + std::to_string(steeredSongs()) +
                      " songs the control steers";
            return false;
        }
        if (checkState && command.kind == CommandKind::SongStart &&
            song.state == SongState::Playing) {
            *reason = "song \"" + song.name + "\" is playing already";
            return false;
        }
        // The same mix is reused for each song, so just its number changes from one to the next.
        mix.song = song.position;
        mix.handBack = false;
        out->push_back(mix);
    }
    if (out->empty()) {
        *reason = "no song matches \"" + command.songs + "\"";
        return false;
    }
    out->back().handBack = true;
    return true;
}

// Works in three steps: register the entry, build the mix commands, queue them. A failure in
// either later step takes the entry out again; otherwise waitsForMix would hold its songs' numbers
// as busy from then on. The id is used up even then, so ids may have gaps.
bool RemoteControl::send(const Command& command, const std::vector<SteeredSong>& songs,
                         std::int64_t frame, std::optional<UdpAddress> sender, std::string* reason,
                         std::uint64_t* id, bool fromConsole) {
    std::vector<MixCommand> commands;
    {
        MutexLock lock(mutex);
        if (stopping) {
            *reason = "the scene is stopping";
            return false;
        }
        *id = nextId++;
        pending[*id] = Pending{command, {}, sender, fromConsole};
    }
    if (!toMixCommands(command, songs, frame, *id, true, &commands, reason)) {
        MutexLock lock(mutex);
        pending.erase(*id);
        return false;
    }
    // Has to come before the queueing: the mixer may take the command at once, and run would then
    // move the entry out without its songs.
    noteSongs(*id, commands);
    if (!sendMixCommands(commands.data(), commands.size())) {
        *reason = "the queue of commands is full: the mix has not taken the ones before";
        MutexLock lock(mutex);
        pending.erase(*id);
        return false;
    }
    return true;
}

void RemoteControl::answerStatus(const UdpAddress& to) {
    if (!isThisMachine(to)) {
        MutexLock lock(mutex);
        const std::int64_t now = nowMillis();
        // One window serves all other machines together. It opens with the first request at least
        // 1000 ms after the last one opened; ten requests in it are answered and the eleventh is
        // dropped. Requests from this machine are not counted.
        if (now - statusWindowStart >= 1000) {
            statusWindowStart = now;
            statusInWindow = 0;
        }
        if (++statusInWindow > kStatusFromAfarPerSecond) return;  // counted by no one: dropped
    }
    // Read before the mutex is taken, so the scene is not called with it held.
    const std::vector<SteeredSong>& songs = receivedSongs();
    std::vector<std::vector<char>> replies;
    SceneStatus status;
    {
        MutexLock lock(mutex);
        for (const SteeredSong& song : songs) {
            SongStatus reply;
            reply.name = song.name;
            reply.state = song.state;
            reply.passes = song.passes;
            const auto found = steered.find(song.position);
            // A song that no command has steered has no entry and keeps the reply's defaults.
            if (found != steered.end()) {
                reply.gainDb = found->second.gainDb;
                reply.muted = found->second.muted;
                reply.soloed = found->second.soloed;
            }
            replies.push_back(songStatusReply(reply));
        }
        status.gainDb = mixGainDb;
    }
    status.songs = int(songs.size());
    // The mixer may not have reached the scene's origin yet; the difference is then negative and
    // is reported as 0.
    status.framesMixed = std::max<std::int64_t>(0, mixerClock().mixedFrames() - sceneOriginFrame());
    status.seconds = rate > 0 ? float(double(status.framesMixed) / rate) : 0;
    replies.push_back(sceneStatusReply(status));
    replies.push_back(statusEndReply());
    port->reply(to, replies);
}

// Mix commands for the whole scene carry a negative song number and are left out, so their entry
// keeps an empty list.
void RemoteControl::noteSongs(std::uint64_t id, const std::vector<MixCommand>& commands) {
    std::vector<int> songs;
    for (const MixCommand& command : commands)
        if (command.song >= 0) songs.push_back(command.song);
    MutexLock lock(mutex);
    const auto found = pending.find(id);
    if (found != pending.end()) found->second.songs = std::move(songs);
}

// Looks through each entry in pending, whatever its kind, so a waiting gain counts as much as a
// waiting solo.
bool RemoteControl::waitsForMix(int position) const {
    for (const auto& entry : pending) {
        const std::vector<int>& songs = entry.second.songs;
        if (std::find(songs.begin(), songs.end(), position) != songs.end()) return true;
    }
    return false;
}

void RemoteControl::songRemoved(int position) {
    {
        MutexLock lock(mutex);
        const auto found = steered.find(position);
        const bool soloed = found != steered.end() && found->second.soloed;
        // A waiting command may be a solo that steered does not show yet, so the solo is lifted
        // then too. With neither, there is nothing to lift.
        if (!soloed && !waitsForMix(position)) return;
    }
    liftSolo(position);
}

void RemoteControl::liftSolo(int position) {
    // A solo of a song gone would keep the others silent with nothing to lift it; the unsolo
    // follows any solo sent before it, in the queue.
    MixCommand unsolo;
    unsolo.kind = MixCommandKind::kSongUnsolo;
    unsolo.song = position;
    unsolo.rampFrames =
        framesInMicros(std::uint64_t(std::llround(double(kDefaultRampSeconds) * 1e6)), rate);
    // The unsolo has no entry in pending and asks for no id back, so it is neither logged nor
    // carried out by run. That is why steered is updated here.
    unsolo.handBack = false;
    if (!sendMixCommands(&unsolo, 1)) {
        printErrorLine(
            "quellvar: the solo of a song that left the scene may stay: the queue of "
            "commands is full");
        return;
    }
    // Reached only once the unsolo is queued; if it could not be sent, steered goes on showing the
    // solo.
    MutexLock lock(mutex);
    steered[position].soloed = false;
}

// A song steered and then brought back counts as unsteered: after a gain of -6 and then one of 0,
// with no mute, solo or stop left, this is true. Waiting commands are checked first, as they may
// still change that.
bool RemoteControl::unsteered(int position) {
    MutexLock lock(mutex);
    if (waitsForMix(position)) return false;
    const auto found = steered.find(position);
    if (found == steered.end()) return true;
    const Steered& state = found->second;
    return state.gainDb == 0 && !state.muted && !state.soloed && !state.stopped;
}

// Each wake empties the queue of taken commands, so one post may serve several, and a post left
// over costs one empty round.
void RemoteControl::run() {
    for (;;) {
        // sem_wait also returns when a signal interrupts it, and is then called again.
        while (sem_wait(&wake) != 0) {
        }
        TakenCommand taken;
        bool carriedAny = false;
        while (nextTakenCommand(&taken)) {
            Pending done;
            bool found = false;
            {
                MutexLock lock(mutex);
                const auto entry = pending.find(taken.id);
                if (entry != pending.end()) {
                    // Moved out so that the mutex is free during carryOut, which locks it itself
                    // and calls into the scene.
                    done = std::move(entry->second);
                    pending.erase(entry);
                    found = true;
                }
            }
            if (found) {
                carryOut(done, taken.frame);
                MutexLock lock(mutex);
                ++carriedOut;
            }
            // Told for an unknown id as well, so that a mix waiting on this command is not left
            // waiting.
            commandCarriedOut();  // the render's mix goes on
            carriedAny = true;
        }
        if (carriedAny) carried.notify_all();       // once for the commands of a buffer
        if (port != nullptr) tryReadSceneEvents();  // the notes out, when no other thread reads
        MutexLock lock(mutex);
        // Checked after the queue is emptied, so commands handed back before the stop are still
        // logged and carried out.
        if (stopping) return;
    }
}

// Runs on the control thread after the mixer has taken the command. The log line comes first, then
// the scene event, then the state for status, and last the call into the scene, so a reload or
// stop is on record before it begins.
void RemoteControl::carryOut(const Pending& done, std::int64_t frame) {
    const Command& command = done.command;
    if (log != nullptr) log->write(frame, command);
    if (sceneEventsWanted()) {
        SceneEvent event;
        event.kind = SceneEventKind::kControl;
        // The log counts from the scene's origin and events count from the mixer's start, so the
        // origin is added here and reportOf takes it off again.
        event.frame = frame + sceneOriginFrame();
        event.name = passingSceneName(formatCommand(command));
        recordSceneEvent(event);
    }
    {
        MutexLock lock(mutex);
        if (command.kind == CommandKind::Gain) mixGainDb = command.gainDb;
        for (int position : done.songs) {
            // Makes an entry at unity, unmuted, unsoloed and not stopped the first time a song is
            // steered; the lines below change only what the command names.
            Steered& state = steered[position];
            if (command.kind == CommandKind::SongGain) state.gainDb = command.gainDb;
            if (command.kind == CommandKind::SongMute) state.muted = true;
            if (command.kind == CommandKind::SongUnmute) state.muted = false;
            if (command.kind == CommandKind::SongSolo) state.soloed = true;
            if (command.kind == CommandKind::SongUnsolo) state.soloed = false;
            if (command.kind == CommandKind::SongStop) state.stopped = true;
            if (command.kind == CommandKind::SongStart) state.stopped = false;
        }
        if ((command.kind == CommandKind::Quit || command.kind == CommandKind::FadeOut) &&
            !done.fromConsole) {
            // Left unset for the console and the signals, so stoppedTheScene tells a stop by the
            // port or a replay from theirs.
            sceneStopped = true;
        }
    }
    switch (command.kind) {
        case CommandKind::Reload:
            scene->reload();
            break;
        case CommandKind::Quit:
        case CommandKind::FadeOut: {
            // The console's and the signals' stop goes on in main already.
            if (!done.fromConsole) {
                const std::int64_t fade =
                    command.hasSeconds
                        ? framesInMicros(std::uint64_t(std::llround(double(command.seconds) * 1e6)),
                                         rate)
                        : -1;
                scene->stopScene(fade);
            }
            break;
        }
        case CommandKind::SongSolo: {
            // A replay's solo, matched as the scene started, may come after its song left it.
            const std::vector<SteeredSong> songs = scene->songs();
            // This also catches a live solo whose song was removed while it waited. The state
            // above has just been set to soloed, and liftSolo clears it again.
            for (int position : done.songs) {
                const bool inScene =
                    std::any_of(songs.begin(), songs.end(),
                                [&](const SteeredSong& song) { return song.position == position; });
                if (!inScene) liftSolo(position);
            }
            break;
        }
        case CommandKind::SongStop:
            for (int position : done.songs) scene->stopSong(position, frame);
            break;
        case CommandKind::SongStart:
            for (int position : done.songs) {
                // A replay's start is looked at here, on its frame; the port's when it came.
                if (!scene->startSong(position, frame)) {
                    printErrorLine("quellvar: " + formatCommand(command) + ": song \"" +
                                   sceneSongName(position) +
                                   "\" did not start again (it plays, left the scene, or its "
                                   "thread cannot start)");
                }
            }
            break;
        // Gains, mutes and unsolos end here: the mixer has applied them and steered is up to date.
        default:
            break;
    }
}
