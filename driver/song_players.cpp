#include "driver/song_players.h"

#include <SDL.h>
#include <SDL_thread.h>

#include <atomic>
#include <list>
#include <mutex>
#include <string>
#include <utility>

#include "driver/console.h"
#include "driver/events_output.h"
#include "driver/program_state.h"
#include "mixer/chunk_views.h"
#include "mixer/mixer_clock.h"
#include "mixer/mixer_settings.h"
#include "mixer/monotonic_time.h"
#include "mixer/scene_names.h"
#include "patterns/crand.h"
#include "patterns/pattern.h"
#include "patterns/song.h"
#include "patterns/song_time.h"
#include "patterns/stop_flag.h"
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

// A song a player let go when it took a newer version: its last pass's notes may still wait in
// the mixer's queue, a few buffers ahead of the stream, so it is kept until they are made.
struct LetGo {
    Song* song;
    std::int64_t monotonicMicros;  // when it was let go
    std::int64_t mixedFrames;      // what the stream had mixed then
};

// Long enough for every note of a pass handed over to have been made: the start latency and a
// buffer are some 70 ms; the margin covers a player that woke late.
constexpr std::int64_t kLetGoMicros = 500000;

}  // namespace

// One player and its song. The player thread reads song and the handover fields; a reload (on
// the reloader's thread) hands songs over under the lock, and reads latest, its own.
struct PlayerSlot {
    Song* song;  // what the player plays; changed by the player, under the lock, once started
    int songPosition;
    std::uint32_t seed;
    bool late;         // joined the scene after it started: its time starts at its own now
    std::string name;  // the song's name, for its lines, whatever version plays
    Song* latest;      // the version last handed over, or song: the reloader's
    SDL_Thread* thread = nullptr;

    std::mutex handover;
    Song* next = nullptr;      // handed over, not taken yet
    std::vector<LetGo> letGo;  // let go by the player, not yet collected
    std::atomic<bool> removed{false};
    std::atomic<bool> ended{false};

    PlayerSlot(Song* song, int songPosition, std::uint32_t seed, bool late)
        : song(song),
          songPosition(songPosition),
          seed(seed),
          late(late),
          name(song->songName),
          latest(song) {}
};

namespace {

// Each position's progress, for playerPasses and playerEnded.
std::atomic<int> passesPlayed[kReportedPlayers];
std::atomic<bool> playersEnded[kReportedPlayers];

bool reported(int songPosition) { return songPosition >= 0 && songPosition < kReportedPlayers; }

std::atomic<int> startedPlayers{0};  // by letsDance, and by a reload's startLatePlayer
std::atomic<int> finishedPlayers{0};
int nextSongPosition = 0;  // the position a late player gets
// Every player's slot, in start order; written by letsDance, a reload and stopDance only, which
// never run at once.
std::list<PlayerSlot> playerStarts;

// Without a semaphore (its creation failed at start-up) the lines go out unguarded.
void lockConsoleLines() {
    if (my_sem != nullptr) SDL_SemWait(my_sem);
}

void unlockConsoleLines() {
    if (my_sem != nullptr) SDL_SemPost(my_sem);
}

// Takes the song handed over, if any, at the end of a pass: the one played so far is let go.
Song* takeHandedSong(PlayerSlot* slot, Song* playing) {
    std::lock_guard<std::mutex> lock(slot->handover);
    if (slot->next == nullptr) return playing;
    slot->letGo.push_back(LetGo{playing, monotonicMicros(), mixerClock().mixedFrames()});
    slot->song = slot->next;
    slot->next = nullptr;
    return slot->song;
}

int playSlot(PlayerSlot* slot) {
    Song* song = slot->song;
    // Passes count on across versions; an endless song's are counted too, in case a later
    // version has a count.
    unsigned int passes = 0;

    const std::string times =
        song->loops == kEndlessLoops ? "infinite" : std::to_string(song->loops);
    lockConsoleLines();
    printLine("playing " + times + " time(s) of \"" + slot->name + "\"");
    unlockConsoleLines();
    recordSongEvent(SceneEventKind::kSongStart, slot->songPosition);

    if (reported(slot->songPosition)) {
        passesPlayed[slot->songPosition] = 0;
        playersEnded[slot->songPosition] = false;
    }
    if (slot->late) {
        startLateSongTime(slot->songPosition, &slot->name);
    } else {
        startSongTime(slot->songPosition, &slot->name);
    }
    setSongStop(&slot->removed);
    int timelessPasses = 0;
    while ((song->loops == kEndlessLoops || passes < song->loops) && !stopAllThread &&
           !slot->removed) {
        beginPass();
        const std::uint64_t passStart = logicalTimeMicros();
        if (song->pattern != nullptr) song->pattern->play();
        ++passes;
        if (reported(slot->songPosition)) ++passesPlayed[slot->songPosition];

        if (logicalTimeMicros() != passStart) {
            timelessPasses = 0;
        } else if (song->loops == kEndlessLoops && ++timelessPasses >= kTimelessPassesBeforePause) {
            waitLogical(mixerBufferMs());
        }
        song = takeHandedSong(slot, song);
    }
    setSongStop(nullptr);

    awaitSongStarts();
    lockConsoleLines();
    printLine(slot->name + " done");
    unlockConsoleLines();
    recordSongEvent(SceneEventKind::kSongEnd, slot->songPosition);

    // After the line: a clock that waits for its players may end the scene once they have ended.
    endSongTime();
    slot->ended = true;
    if (reported(slot->songPosition)) playersEnded[slot->songPosition] = true;
    ++finishedPlayers;
    wakeConsole();
    return 0;
}

int playerThread(void* data) {
    PlayerSlot* slot = static_cast<PlayerSlot*>(data);
    seedThreadGenerator(slot->seed);  // before the first pass draws
    return playSlot(slot);
}

void startPlayer(Song* song, std::uint32_t sceneSeed, bool late) {
    const int songPosition = nextSongPosition++;
    // The generator streams count songs from 1; stream 0 is start-up's.
    const std::uint32_t seed = streamSeed(sceneSeed, std::uint32_t(songPosition) + 1);
    nameSceneSong(songPosition, song->songName);
    playerStarts.emplace_back(song, songPosition, seed, late);
    PlayerSlot* slot = &playerStarts.back();
    slot->thread = SDL_CreateThread(playerThread, slot);
    if (slot->thread != nullptr) ++startedPlayers;
    lst_thread.push_back(slot->thread);  // a null handle too: stopDance skips it
}

}  // namespace

void letsDance(std::uint32_t sceneSeed) {
    // Every song's time starts at one moment, taken once every player is there.
    prepareScene();
    nextSongPosition = 0;
    for (it_psongs = lst_psongs.begin(); it_psongs != lst_psongs.end(); ++it_psongs) {
        startPlayer(*it_psongs, sceneSeed, false);
    }
    openScene();
}

int threadPlay(void* song) { return playSong(static_cast<Song*>(song), 0); }

int playSong(Song* song, int songPosition) {
    PlayerSlot slot(song, songPosition, 0, false);
    return playSlot(&slot);
}

std::vector<PlayerSlot*> scenePlayers() {
    std::vector<PlayerSlot*> players;
    for (PlayerSlot& slot : playerStarts)
        if (!slot.removed) players.push_back(&slot);
    return players;
}

const std::string& playerSongName(const PlayerSlot* player) { return player->name; }

const Song* playerSong(const PlayerSlot* player) { return player->latest; }

Song* handOverSong(PlayerSlot* player, Song* song) {
    std::lock_guard<std::mutex> lock(player->handover);
    Song* untaken = player->next;
    player->next = song;
    player->latest = song;
    return untaken;
}

Song* removePlayer(PlayerSlot* player) {
    std::lock_guard<std::mutex> lock(player->handover);
    Song* untaken = player->next;
    player->next = nullptr;
    player->latest = player->song;
    player->removed = true;
    return untaken;
}

void startLatePlayer(Song* song, std::uint32_t sceneSeed) { startPlayer(song, sceneSeed, true); }

std::vector<Song*> collectLetGoSongs(bool* waiting) {
    std::vector<Song*> songs;
    *waiting = false;
    const std::int64_t now = monotonicMicros();
    const std::int64_t mixed = mixerClock().mixedFrames();
    const std::int64_t aheadFrames = kStartLatencyFrames + 2 * kMixerBufferFrames;
    for (auto slot = playerStarts.begin(); slot != playerStarts.end();) {
        {
            std::lock_guard<std::mutex> lock(slot->handover);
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
            if (!slot->letGo.empty()) *waiting = true;
        }
        // A removed player that has said it is done has made or dropped every start it handed.
        if (!slot->removed || !slot->ended || !slot->letGo.empty()) {
            if (slot->removed) *waiting = true;
            ++slot;
            continue;
        }
        SDL_Thread* thread = slot->thread;
        if (thread != nullptr) {
            SDL_WaitThread(thread, nullptr);
            lst_thread.remove(thread);
        }
        songs.push_back(slot->song);
        slot = playerStarts.erase(slot);
    }
    return songs;
}

void stopDance() {
    printLine("terminating all threads...");
    stopAllThread = true;
    for (it_thread = lst_thread.begin(); it_thread != lst_thread.end(); ++it_thread) {
        if (*it_thread != nullptr) SDL_WaitThread(*it_thread, nullptr);
    }
    // SDL_WaitThread has freed every handle; dropping them keeps a later walk from using one.
    lst_thread.clear();
    playerStarts.clear();
    closeScene();
}

int playerPasses(int songPosition) {
    return reported(songPosition) ? passesPlayed[songPosition].load() : 0;
}

bool playerEnded(int songPosition) {
    return reported(songPosition) && playersEnded[songPosition].load();
}

bool allPlayersFinished() { return finishedPlayers.load() >= startedPlayers.load(); }

int startedPlayerCount() { return startedPlayers; }

void resetPlayerCounts() {
    startedPlayers = 0;
    nextSongPosition = 0;
    finishedPlayers = 0;
}
