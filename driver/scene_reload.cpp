#include "driver/scene_reload.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "decode/sound_paths.h"
#include "driver/events_output.h"
#include "driver/scene.h"
#include "driver/scene_loading.h"
#include "driver/scene_watch.h"
#include "driver/song_players.h"
#include "patterns/song.h"
#include "sound/decoded_samples.h"
#include "text/console_lines.h"
#include "text/source_text.h"

namespace {

using Clock = std::chrono::steady_clock;

// Changes this close together make one reload.
constexpr std::chrono::milliseconds kSettle{150};
// A file written without pause still reloads this often.
constexpr std::chrono::milliseconds kLongestSettle{1000};
// How often what was let go is looked at while some of it waits for its notes to end.
constexpr int kCollectMillis = 100;

int requestRead = -1;
int requestWrite = -1;
std::thread reloader;
// Set when the program ends: the reloader stops, and a load it is making is abandoned, its notes
// not loaded yet failing at once, so it ends without decoding the rest.
std::atomic<bool> stopping{false};
SceneWatch watcher;  // the reloader's once started
bool watching = false;

extern "C" void onReloadSignal(int) {
    if (requestWrite < 0) return;
    const int saved = errno;
    // A full pipe already holds a request.
    ssize_t ignored = write(requestWrite, "r", 1);
    (void)ignored;
    errno = saved;
}

// When given, a reload asked for by the signal or a change goes this way first (a command that
// is logged), and comes back by reloadNow once carried out.
std::function<void()> reloadRoute;

// What the pipe held: a request ('r', the signal's) and a reload to carry out now ('c').
struct Requests {
    bool asked = false;
    bool now = false;
};

Requests drainRequests() {
    Requests requests;
    char bytes[64];
    ssize_t count = 0;
    while ((count = read(requestRead, bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            (bytes[i] == 'c' ? requests.now : requests.asked) = true;
    }
    return requests;
}

std::string plural(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What a reload did to the scene, and the songs it built that are not needed: copies of songs
// that play on, and versions handed over but never taken. Nothing plays them; they are deleted
// once the reload's line is out, since the new version is ready before.
struct Outcome {
    int changed = 0;
    int started = 0;
    int stopped = 0;
    int kept = 0;
    int refused = 0;  // new songs past the players' bound, which did not start
    std::vector<Song*> unneeded;
};

void deleteSongs(Scene* scene, const std::vector<Song*>& songs) {
    for (Song* song : songs) {
        scene->lst_psongs.remove(song);
        delete song;
    }
}

// True when a reload may keep old playing for fresh: the same statement and play parameters, and
// none of the sound files its notes name decoded anew by this reload. A file is decoded anew only
// when it changed, or the samples the playing songs held were let go; either way, the songs that
// name it must take the new samples.
bool sameSong(const Song& old, const Song& fresh, const std::vector<std::string>& decoded) {
    if (old.statement != fresh.statement || old.loops != fresh.loops || old.angle != fresh.angle ||
        old.distance != fresh.distance) {
        return false;
    }
    const std::unordered_set<std::string> names(fresh.soundNames.begin(), fresh.soundNames.end());
    for (const std::string& name : decoded) {
        if (names.count(name) != 0) return false;
    }
    return true;
}

// Matches the new songs with the players, in the order of the file, and hands each its part. The
// players no song matches are removed first, so that the songs new to the scene take their places
// under the players' bound.
Outcome applyScene(Scene* scene, std::list<Song*>* songs, const std::vector<std::string>& decoded) {
    Outcome outcome;
    SongPlayers& scenePlayers = scene->players;
    std::map<std::string, std::list<PlayerSlot*>> byName;
    for (PlayerSlot* player : scenePlayers.scenePlayers()) byName[player->name].push_back(player);
    std::vector<std::pair<Song*, PlayerSlot*>> matched;  // null: a song new to the scene
    for (Song* song : *songs) {
        std::list<PlayerSlot*>& players = byName[song->songName];
        matched.emplace_back(song, players.empty() ? nullptr : players.front());
        if (!players.empty()) players.pop_front();
    }
    songs->clear();
    std::vector<Song*> untaken;
    for (auto& entry : byName) {
        for (PlayerSlot* player : entry.second) {
            if (Song* before = scenePlayers.removePlayer(player)) untaken.push_back(before);
            ++outcome.stopped;
        }
    }
    for (auto [song, player] : matched) {
        if (player == nullptr) {
            if (!scenePlayers.startLatePlayer(song, scene->seed)) {
                outcome.unneeded.push_back(song);
                ++outcome.refused;
                continue;
            }
            scene->lst_psongs.push_back(song);
            ++outcome.started;
            continue;
        }
        if (sameSong(*player->latest, *song, decoded)) {
            outcome.unneeded.push_back(song);  // never played: the playing version goes on
            ++outcome.kept;
            continue;
        }
        scene->lst_psongs.push_back(song);
        if (Song* before = scenePlayers.handOverSong(player, song)) untaken.push_back(before);
        ++outcome.changed;
    }
    // Those handed over before are in the scene's list; the copies never were.
    for (Song* song : untaken) scene->lst_psongs.remove(song);
    outcome.unneeded.insert(outcome.unneeded.end(), untaken.begin(), untaken.end());
    return outcome;
}

// The files a watch follows: the playlist and every sound file its last load named.
std::vector<std::string> watchedFiles(const std::string& path, const SceneLoad& load) {
    std::vector<std::string> paths{path};
    for (const std::string& name : load.sounds.loaded) paths.push_back(soundFilePath(name));
    return paths;
}

void printErrorText(const std::string& text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        printErrorLine(std::string_view(text).substr(begin, end - begin));
        begin = end + 1;
    }
}

// One reload into *load; false when it was abandoned or failed.
bool reload(Scene* scene, const std::string& path, SceneLoad* loaded) {
    const Clock::time_point began = Clock::now();
    SceneLoad& load = *loaded;
    std::list<Song*> songs;
    bool built;
    {
        LoadLinesToStandardError toError;
        built = readPlaylist(path, &load, FileKinds::regularOnly) &&
                buildSongs(&load, &songs, &stopping);
    }
    // A scene that ends at an edit is not an edit: it is most often a save caught half done (the
    // file truncated and not yet written), and an unattended scene would end with it.
    if (built && songs.empty()) {
        load.log.overrideCauseInFile(kNoPlace, "the edited playlist holds no song");
        built = false;
    }
    if (!built || stopping) {
        for (Song* song : songs) delete song;
        if (stopping) return false;
        printErrorText(sceneDiagnostics(load, true, false));
        printErrorLine("quellvar: " + path + " was not reloaded: the scene plays on as it was");
        return false;
    }
    const int decoded = int(load.sounds.decoded.size());
    const int kept = int(load.sounds.loaded.size()) - decoded;
    Outcome outcome = applyScene(scene, &songs, load.sounds.decoded);
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    char took[32];
    std::snprintf(took, sizeof took, "%.2f", seconds);
    printErrorLine("quellvar: reloaded " + path + ": " +
                   plural(outcome.changed, "song changes at its next pass",
                          "songs change at their next pass") +
                   ", " + plural(outcome.started, "starts", "start") + ", " +
                   plural(outcome.stopped, "stops", "stop") + ", " + std::to_string(outcome.kept) +
                   " play" + (outcome.kept == 1 ? "s" : "") + " on; " +
                   plural(decoded, "sound", "sounds") + " decoded, " + std::to_string(kept) +
                   " kept (" + took + " s)");
    recordReloadEvent(outcome.changed, outcome.started, outcome.stopped, outcome.kept, decoded,
                      kept);
    if (outcome.refused > 0)
        printErrorLine(playerBoundLine(outcome.refused, scene->players.bound()));
    // After the line: the new version plays already, and placing warnings costs a mapping of
    // the whole file.
    printErrorText(sceneDiagnostics(load, false, true));
    for (Song* song : outcome.unneeded) delete song;
    return true;
}

void runReloader(Scene* scene, std::string path) {
    bool requested = false;
    bool changePending = false;
    Clock::time_point firstChange, lastChange;
    bool waiting = false;  // songs or samples let go wait for their notes to end
    while (!stopping) {
        int timeout = -1;
        if (changePending) {
            const Clock::time_point due =
                std::min(lastChange + kSettle, firstChange + kLongestSettle);
            timeout = int(std::max<long long>(
                0,
                std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count()));
        }
        if (waiting && (timeout < 0 || timeout > kCollectMillis)) timeout = kCollectMillis;
        pollfd fds[2] = {{requestRead, POLLIN, 0}, {watcher.descriptor(), POLLIN, 0}};
        const int ready = poll(fds, watcher.descriptor() >= 0 ? 2 : 1, timeout);
        if (stopping) break;
        if (ready < 0 && errno != EINTR) break;
        const Requests requests = drainRequests();
        if (requests.asked) requested = true;
        if (watcher.descriptor() >= 0 && watcher.readChanges()) {
            lastChange = Clock::now();
            if (!changePending) firstChange = lastChange;
            changePending = true;
        }
        if (changePending && (Clock::now() >= lastChange + kSettle ||
                              Clock::now() >= firstChange + kLongestSettle)) {
            changePending = false;
            requested = true;
        }
        if (requested && reloadRoute) {
            requested = false;
            reloadRoute();
        }
        if (requested || requests.now) {
            requested = false;
            SceneLoad load;
            if (reload(scene, path, &load) && watching) {
                watcher.watchFiles(watchedFiles(path, load));
            }
        }
        bool songsWait = false;
        deleteSongs(scene, scene->players.collectLetGoSongs(&songsWait));
        waiting = songsWait || freeSilentSamples() > 0;
    }
}

}  // namespace

void openReloadSignal() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    requestRead = fds[0];
    requestWrite = fds[1];
    struct sigaction action = {};
    action.sa_handler = onReloadSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
}

void routeReloads(std::function<void()> route) { reloadRoute = std::move(route); }

void reloadNow() {
    if (requestWrite < 0) return;
    ssize_t ignored = write(requestWrite, "c", 1);
    (void)ignored;
}

void watchScene(const Scene& scene, const std::string& path) {
    std::string why;
    if (!watcher.open(path, &why)) {
        printErrorLine("quellvar: cannot watch " + path + " (" + why +
                       "): it reloads on SIGUSR1 only");
        return;
    }
    watching = true;
    watcher.watchFiles(watchedFiles(path, scene.startupLoad));
}

void startReloads(Scene* scene, const std::string& path) {
    if (requestRead < 0) return;
    deferSampleFreeing(true);
    try {
        reloader = std::thread(runReloader, scene, path);
    } catch (const std::system_error& error) {
        // Under a limit on threads: the scene plays, as it was started, to its end.
        deferSampleFreeing(false);
        printErrorLine(std::string("quellvar: reloading is off: its thread cannot start (") +
                       error.what() + ")");
    }
}

void stopReloads() {
    if (!reloader.joinable()) return;
    stopping = true;
    onReloadSignal(0);  // wakes the reloader's poll
    reloader.join();
}
