#include "driver/song_players.h"

#include <SDL.h>
#include <SDL_thread.h>

#include <atomic>
#include <list>
#include <string>

#include "driver/console.h"
#include "driver/program_state.h"
#include "mixer/mixer_settings.h"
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

int startedPlayers = 0;  // written by letsDance only, on the main thread
std::atomic<int> finishedPlayers{0};
// Each player's song position and the seed of its song's generator, handed over with its song.
struct PlayerStart {
    Song* song;
    int songPosition;
    std::uint32_t seed;
};
std::list<PlayerStart> playerStarts;  // main thread only; kept until the players are joined

// Without a semaphore (its creation failed at start-up) the lines go out unguarded.
void lockConsoleLines() {
    if (my_sem != nullptr) SDL_SemWait(my_sem);
}

void unlockConsoleLines() {
    if (my_sem != nullptr) SDL_SemPost(my_sem);
}

int playerThread(void* data) {
    const PlayerStart* start = static_cast<const PlayerStart*>(data);
    seedThreadGenerator(start->seed);  // before the first pass draws
    return playSong(start->song, start->songPosition);
}

}  // namespace

void letsDance(std::uint32_t sceneSeed) {
    // Every song's time starts at one moment, taken once every player is there.
    prepareScene();
    int songPosition = 0;
    for (it_psongs = lst_psongs.begin(); it_psongs != lst_psongs.end(); ++it_psongs) {
        // The generator streams count songs from 1; stream 0 is start-up's.
        const std::uint32_t seed = streamSeed(sceneSeed, std::uint32_t(songPosition) + 1);
        playerStarts.push_back(PlayerStart{*it_psongs, songPosition++, seed});
        SDL_Thread* thread = SDL_CreateThread(playerThread, &playerStarts.back());
        if (thread != nullptr) ++startedPlayers;
        lst_thread.push_back(thread);  // a null handle too: stopDance skips it
    }
    openScene();
}

int threadPlay(void* song) { return playSong(static_cast<Song*>(song), 0); }

int playSong(Song* song, int songPosition) {
    unsigned int passes = 0;

    const std::string times =
        song->loops == kEndlessLoops ? "infinite" : std::to_string(song->loops);
    lockConsoleLines();
    printLine("playing " + times + " time(s) of \"" + song->songName + "\"");
    unlockConsoleLines();

    startSongTime(songPosition, &song->songName);
    int timelessPasses = 0;
    while (passes < song->loops && !stopAllThread) {
        beginPass();
        const std::uint64_t passStart = logicalTimeMicros();
        if (song->pattern != nullptr) song->pattern->play();
        if (song->loops != kEndlessLoops) ++passes;

        if (logicalTimeMicros() != passStart) {
            timelessPasses = 0;
        } else if (song->loops == kEndlessLoops && ++timelessPasses >= kTimelessPassesBeforePause) {
            waitLogical(mixerBufferMs());
        }
    }

    awaitSongStarts();
    lockConsoleLines();
    printLine(song->songName + " done");
    unlockConsoleLines();

    // After the line: a clock that waits for its players may end the scene once they have ended.
    endSongTime();
    ++finishedPlayers;
    wakeConsole();
    return 0;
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

bool allPlayersFinished() { return finishedPlayers.load() >= startedPlayers; }

int startedPlayerCount() { return startedPlayers; }

void resetPlayerCounts() {
    startedPlayers = 0;
    finishedPlayers = 0;
}
