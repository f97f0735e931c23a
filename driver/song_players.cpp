#include "driver/song_players.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <list>
#include <string>
#include <thread>
#include <utility>

#include "driver/console.h"
#include "driver/events_output.h"
#include "mixer/mixer_clock.h"
#include "mixer/mixer_settings.h"
#include "mixer/monotonic_time.h"
#include "mixer/scene_names.h"
#include "patterns/crand.h"
#include "patterns/pattern.h"
#include "patterns/song.h"
#include "patterns/song_time.h"
#include "text/console_lines.h"

namespace {

// An endless song whose passes take no time (no rest ever plays) would repeat without pause and
// hold a core, starting notes faster than any channel frees. After this many such passes in a
// row, each further one lasts one mixer buffer, the shortest time in which anything can be heard.
// Songs whose passes take no time only now and then (a weighted choice that sometimes picks
// nothing) never come near it, and a finite song plays its passes back to back: it ends.
constexpr int kTimelessPassesBeforePause = 100;

// One mixer buffer at the opened mixer's rate, in whole milliseconds (at the default rate when no
// mixer is open).
std::uint32_t mixerBufferMs() { return mixerBufferMicros(openedMixerRate()) / 1000; }

// Long enough for every note of a pass handed over to have been made: the start latency and a
// buffer are some 70 ms; the margin covers a player that woke late.
constexpr std::int64_t kLetGoMicros = 500000;

// A stopped player ends within a rest's slice of half a second once told; a start that comes
// sooner waits this long at most for it.
constexpr std::chrono::seconds kStoppedPlayerEnds{2};

}  // namespace

PlayerSlot::PlayerSlot(Song* song, int songPosition, std::uint32_t seed, bool late)
    : songPosition(songPosition),
      seed(seed),
      late(late),
      name(song->songName),
      latest(song),
      song(song) {}

namespace {

// Takes the song handed over, if any, at the end of a pass: the one played so far is let go.
Song* takeHandedSong(PlayerSlot* slot, Song* playing) {
    MutexLock lock(slot->handover);
    if (slot->next == nullptr) return playing;
    slot->letGo.push_back(LetGo{playing, monotonicMicros(), mixerClock().mixedFrames()});
    slot->song = slot->next;
    slot->next = nullptr;
    return slot->song;
}

Song* songOf(PlayerSlot* slot) {
    MutexLock lock(slot->handover);
    return slot->song;
}

int playSlot(PlayerSlot* slot) {
    Song* song = songOf(slot);
    // Passes count on across versions; an endless song's are counted too, in case a later
    // version has a count.
    unsigned int passes = 0;

    const std::string times =
        song->loops == kEndlessLoops ? "infinite" : std::to_string(song->loops);
    printLine("playing " + times + " time(s) of \"" + slot->name + "\"");

    slot->passes = 0;
    if (slot->clock != nullptr) usePlayClock(slot->clock);
    if (slot->startAtMicros != 0) {
        startSongTimeAt(slot->songPosition, &slot->name, slot->startAtMicros);
    } else if (slot->late) {
        startLateSongTime(slot->songPosition, &slot->name);
    } else {
        startSongTime(slot->songPosition, &slot->name);
    }
    recordSongEvent(SceneEventKind::kSongStart, slot->songPosition, logicalTimeMicros());
    setSongStop(&slot->stopPlaying);
    int timelessPasses = 0;
    while ((song->loops == kEndlessLoops || passes < song->loops) && !playStopped() &&
           !slot->stopPlaying) {
        beginPass();
        const std::uint64_t passStart = logicalTimeMicros();
        if (song->pattern != nullptr) song->pattern->play();
        ++passes;
        ++slot->passes;

        if (logicalTimeMicros() != passStart) {
            timelessPasses = 0;
        } else if (song->loops == kEndlessLoops && ++timelessPasses >= kTimelessPassesBeforePause) {
            waitLogical(mixerBufferMs());
        }
        song = takeHandedSong(slot, song);
    }
    setSongStop(nullptr);

    awaitSongStarts();
    printLine(slot->name + " done");
    recordSongEvent(SceneEventKind::kSongEnd, slot->songPosition, logicalTimeMicros());

    // After the line: a clock that waits for its players may end the scene once they have ended.
    endSongTime();
    slot->ended = true;
    if (slot->finishedPlayers != nullptr) ++*slot->finishedPlayers;
    wakeConsole();
    return 0;
}

void* playerThread(void* data) {
    PlayerSlot* slot = static_cast<PlayerSlot*>(data);
    seedThreadGenerator(slot->seed);  // before the first pass draws
    useStopFlag(slot->stopAllThread);
    playSlot(slot);
    return nullptr;
}

// Starts slot's thread with the stack a pass needs; false when it cannot start.
bool startThread(PlayerSlot* slot) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    const bool started = pthread_attr_setstacksize(&attributes, kPlayerStackBytes) == 0 &&
                         pthread_create(&slot->thread, &attributes, playerThread, slot) == 0;
    pthread_attr_destroy(&attributes);
    return started;
}

void join(PlayerSlot* slot) {
    if (!slot->running) return;
    pthread_join(slot->thread, nullptr);
    slot->running = false;
}

}  // namespace

SongPlayers::~SongPlayers() {
    MutexLock lock(slots);
    for (PlayerSlot& slot : lst_thread) join(&slot);
}

int SongPlayers::lateSongPosition() {
    std::set<int> free;
    {
        MutexLock lock(slots);
        free = freeSongPositions;
    }
    for (int songPosition : free) {
        // A number still steered stays so: nothing can reach it once its song has gone.
        const bool taken = numberWatch == nullptr || numberWatch->unsteered(songPosition);
        MutexLock lock(slots);
        freeSongPositions.erase(songPosition);
        if (taken) return songPosition;
    }
    return nextSongPosition++;
}

void SongPlayers::startPlayer(Song* song, std::uint32_t sceneSeed, bool late) {
    const int songPosition = late ? lateSongPosition() : nextSongPosition++;
    // The generator streams count songs from 1; stream 0 is start-up's.
    const std::uint32_t seed = streamSeed(sceneSeed, ++nextSeedStream);
    nameSceneSong(songPosition, song->songName);
    MutexLock lock(slots);
    PlayerSlot* slot = &lst_thread.emplace_back(song, songPosition, seed, late);
    slot->finishedPlayers = &finishedPlayers;
    slot->clock = clock;
    slot->stopAllThread = &stopAllThread;
    slot->running = startThread(slot);
    if (slot->running) {
        ++startedPlayers;
    } else {
        // The song does not play; the slot stays, ended, so a reload still finds it by name.
        slot->ended = true;
    }
}

int SongPlayers::boundPlayers() {
    MutexLock lock(slots);
    int count = 0;
    for (const PlayerSlot& slot : lst_thread)
        if (!slot.removed && !slot.ended) ++count;
    return count;
}

int SongPlayers::slotCount() {
    MutexLock lock(slots);
    return int(lst_thread.size());
}

void SongPlayers::letsDance(const std::list<Song*>& songs, std::uint32_t sceneSeed,
                            PlayClock& playClock) {
    clock = &playClock;
    // Every song's time starts at one moment, taken once every player is there.
    prepareScene();
    int refused = 0;
    for (Song* song : songs) {
        if (!playsInScene(*song)) {
            // The solo song keeps its number and its stream, and so its draws.
            ++nextSongPosition;
            ++nextSeedStream;
        } else if (slotCount() < playerBound) {
            startPlayer(song, sceneSeed, false);
        } else {
            ++refused;
        }
    }
    openScene(playClock);
    if (refused > 0) printErrorLine(playerBoundLine(refused, playerBound));
}

bool SongPlayers::playsInScene(const Song& song) const {
    return soloSong.empty() || song.songName == soloSong;
}

int threadPlay(void* song) { return playSong(static_cast<Song*>(song), 0); }

int playSong(Song* song, int songPosition) {
    PlayerSlot slot(song, songPosition, 0, false);
    return playSlot(&slot);
}

std::vector<PlayerSlot*> SongPlayers::scenePlayers() {
    std::vector<PlayerSlot*> players;
    MutexLock lock(slots);
    for (PlayerSlot& slot : lst_thread)
        if (!slot.removed) players.push_back(&slot);
    return players;
}

Song* SongPlayers::handOverSong(PlayerSlot* player, Song* song) {
    MutexLock lock(player->handover);
    Song* untaken = player->next;
    player->next = song;
    player->latest = song;
    return untaken;
}

Song* SongPlayers::removePlayer(PlayerSlot* player) {
    Song* untaken = nullptr;
    {
        MutexLock lock(player->handover);
        untaken = player->next;
        player->next = nullptr;
        player->latest = player->song;
        player->removed = true;
        player->stopPlaying = true;
    }
    if (numberWatch != nullptr) numberWatch->songRemoved(player->songPosition);
    return untaken;
}

bool SongPlayers::startLatePlayer(Song* song, std::uint32_t sceneSeed) {
    if (boundPlayers() >= playerBound) return false;
    startPlayer(song, sceneSeed, true);
    return true;
}

std::vector<Song*> SongPlayers::collectLetGoSongs(bool* waiting) {
    std::vector<Song*> songs;
    *waiting = false;
    const std::int64_t now = monotonicMicros();
    const std::int64_t mixed = mixerClock().mixedFrames();
    const std::int64_t aheadFrames = kStartLatencyFrames + 2 * kMixerBufferFrames;
    MutexLock lock(slots);
    for (auto slot = lst_thread.begin(); slot != lst_thread.end();) {
        bool letGoWaits = false;
        {
            MutexLock lock(slot->handover);
            std::vector<LetGo> kept;
            for (const LetGo& letGo : slot->letGo) {
                // A stream that does not move (no mixer engine) leaves the time alone to say.
                const bool made =
                    now >= letGo.monotonicMicros + kLetGoMicros &&
                    (letGo.mixedFrames == 0 || mixed >= letGo.mixedFrames + aheadFrames);
                if (made) {
                    songs.push_back(letGo.song);
                } else {
                    kept.push_back(letGo);
                }
            }
            slot->letGo.swap(kept);
            letGoWaits = !slot->letGo.empty();
        }
        if (letGoWaits) *waiting = true;
        // A removed player that has said it is done has made or dropped every start it handed.
        if (!slot->removed || !slot->ended || letGoWaits) {
            if (slot->removed) *waiting = true;
            ++slot;
            continue;
        }
        join(&*slot);
        {
            MutexLock lock(slot->handover);
            songs.push_back(slot->song);
        }
        freeSongPositions.insert(slot->songPosition);
        slot = lst_thread.erase(slot);
    }
    return songs;
}

void SongPlayers::stopDance() {
    printLine("terminating all threads...");
    stopAllThread = true;  // the players see it at once, and it stays set
    {
        MutexLock lock(slots);
        for (PlayerSlot& slot : lst_thread) join(&slot);
        lst_thread.clear();
    }
    closeScene();
}

bool SongPlayers::stopPlayer(int songPosition) {
    MutexLock lock(slots);
    for (PlayerSlot& slot : lst_thread) {
        if (slot.songPosition != songPosition || slot.removed || slot.ended) continue;
        slot.halted = true;
        slot.stopPlaying = true;
        return true;
    }
    return false;
}

bool SongPlayers::restartPlayer(int songPosition, std::uint64_t micros) {
    // A player stopped a moment ago may still be ending its pass: its rest ends within a slice
    // (patterns/song_time.h), at once on a render's clock, which wakes it.
    const auto bound = std::chrono::steady_clock::now() + kStoppedPlayerEnds;
    for (;;) {
        {
            MutexLock lock(slots);
            PlayerSlot* found = nullptr;
            for (PlayerSlot& slot : lst_thread) {
                if (slot.songPosition == songPosition && !slot.removed) found = &slot;
            }
            if (found == nullptr) return false;
            PlayerSlot& slot = *found;
            if (slot.ended) {
                join(&slot);
                slot.halted = false;
                slot.stopPlaying = false;
                slot.ended = false;
                slot.startAtMicros = micros == 0 ? 1 : micros;
                slot.running = startThread(&slot);
                if (!slot.running) {
                    slot.ended = true;
                    return false;
                }
                ++startedPlayers;
                return true;
            }
            if (!slot.halted || std::chrono::steady_clock::now() > bound) return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::vector<PlayerState> SongPlayers::sceneSongs() {
    std::vector<PlayerState> songs;
    MutexLock lock(slots);
    for (const PlayerSlot& slot : lst_thread) {
        if (slot.removed) continue;
        PlayerState state;
        state.name = slot.name;
        state.songPosition = slot.songPosition;
        state.passes = slot.passes;
        state.stopped = slot.halted;
        state.ended = slot.ended;
        songs.push_back(state);
    }
    return songs;
}

bool SongPlayers::allPlayersFinished() const {
    return finishedPlayers.load() >= startedPlayers.load();
}

int SongPlayers::startedPlayerCount() const { return startedPlayers; }

int SongPlayers::playingPlayerCount() const {
    // A player that ends at once may be counted finished before it is counted started.
    return std::max(0, startedPlayers.load() - finishedPlayers.load());
}
