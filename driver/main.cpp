// The program: start up, play every song of the playlist until the console says stop, shut down.
// With --check: start up, summarise what was built, and shut down without playing. With --render:
// play the scene on the mixer's clock into a file, and shut down when it is complete.
#include <malloc.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "driver/check.h"
#include "driver/console.h"
#include "driver/events_output.h"
#include "driver/fades.h"
#include "driver/options.h"
#include "driver/program_state.h"
#include "driver/render.h"
#include "driver/scene_reload.h"
#include "driver/scene_report_run.h"
#include "driver/service_notifier.h"
#include "driver/song_players.h"
#include "driver/standard_streams.h"
#include "driver/startup.h"
#include "events/events_file.h"
#include "mixer/main_thread_wake.h"
#include "mixer/mixer_clock.h"
#include "mixer/scene_events.h"
#include "mixer/scheduled_starts.h"
#include "patterns/crand.h"
#include "patterns/song.h"

namespace {

constexpr int kMallocArenas = 2;

// What the threads that never wait for standard output leave the console loop to say.
void sayWhatAudioThreadsLeft() {
    readSceneEvents();
    checkRecording();
}

bool soloSongFound(const std::string& name) {
    for (const Song* song : lst_psongs)
        if (song->songName == name) return true;
    return false;
}

// What a service manager is told: counters only, read without waiting for the mixer's thread.
std::int64_t framesMixed() { return mixerClock().mixedFrames(); }
std::string counted(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}
std::string sceneSummary() {
    return counted(std::uint64_t(playingPlayerCount()), "song", "songs") + " playing, " +
           counted(refusedStartCount(), "note", "notes") + " refused";
}

}  // namespace

int main(int argc, char* argv[]) {
    // glibc gives each thread that allocates an arena of its own, up to eight per core, and each
    // reserves 64 MB of address space: the decoding threads alone would hold a gigabyte of it.
    // Few arenas suffice, as only start-up and reloads allocate much; set before any thread runs.
    mallopt(M_ARENA_MAX, kMallocArenas);
    // Before anything opens a descriptor of its own.
    openStandardStreams();
    Options options;
    if (std::optional<int> status = parseOptions(argc, argv, &options)) {
        return checkStandardOutput(*status);
    }
    // With a fade out, the first stop signal starts it and the second stops at once, in order.
    if (options.fadeOutMillis != 0) setStopSignalsHandled(2);
    openConsole();
    openReloadSignal();
    setMainThreadWake(wakeConsole);

    std::cout << bannerLine() << std::endl;
    const std::uint32_t sceneSeed = options.seed.value_or(clockSceneSeed());
    if (options.rendersScene() && !options.seed) {
        std::cerr << "quellvar: rendering with seed " + std::to_string(sceneSeed) + " (--seed " +
                         std::to_string(sceneSeed) + " renders this take again)\n"
                  << std::flush;
    }
    seedThreadGenerator(streamSeed(sceneSeed, 0));  // for whatever start-up draws

    if (!options.check && options.render.empty())
        prepareServiceNotifier({framesMixed, sceneSummary});
    // Shown while the sounds load, which can take a while.
    std::cout << "initializing..." << std::flush;
    if (!initQuellvar(options)) {
        stopServiceNotifier();
        std::cout << "Quellvar Initialization Failed" << std::endl;
        printHeldNotes();
        cleanUp(!options.check);
        std::exit(checkStandardOutput(-1));
    }
    if (options.check) {
        std::cout << "done" << std::endl;
        printHeldNotes();
        printCheckSummary(lst_psongs);
        printPlaylistWarnings();  // the warnings a start-up that plays prints, after the summary
        cleanUp(false);
        return checkStandardOutput(0);
    }
    std::cout << "done\ntype 'q' and enter to exit" << std::endl;
    printHeldNotes();
    if (!options.solo.empty() && !soloSongFound(options.solo)) {
        std::cerr << "quellvar: no song \"" + options.solo + "\" in " + options.playlist + "\n"
                  << std::flush;
        cleanUp(false);
        return checkStandardOutput(kUsageError);
    }
    setSoloSong(options.solo);

    startLevelAndFades(options);

    // A stop signal that came during start-up ends the program before any song plays.
    int status = 0;
    if (!stopSignalled() && !startSceneEvents(options, sceneSeed)) {
        status = 255;
    } else if (options.rendersScene()) {
        if (stopSignalled()) {
        } else if (options.measuresScene() && !renderEnds(options.lengthMillis)) {
            status = kRenderRefused;
        } else if (options.measuresScene() && !startSceneReport(options, sceneSeed)) {
            status = 255;
        } else {
            status = renderScene(options.render, options.lengthMillis, sceneSeed);
            status = finishSceneReport(status, stopSignalled());
        }
    } else if (!options.record.empty() && !startRecording(options.record)) {
        status = 255;
    } else {
        const bool dancing = !stopSignalled();
        if (dancing) {
            if (options.watch) watchScene(options.playlist);
            beginSceneFades(0);
            letsDance(sceneSeed);
            startReloads(options.playlist, sceneSeed);
            tellServiceReady();
        }
        // The lines of notes the mixer refused, and a recording that failed, are said here, as
        // each wakes the loop.
        ConsoleEnd live;
        live.tick = sayWhatAudioThreadsLeft;
        live.tickMillis = -1;
        const int signals = runConsole(live);
        tellServiceStopping();
        if (dancing) fadeOutOnStop(live, signals);
        stopReloads();
    }

    stopServiceNotifier();
    cleanUp();
    if (captureWriteFailed() || eventsWriteFailed()) status = kRenderCannotWrite;
    return checkStandardOutput(status);
}
