// The program: start up, play every song of the playlist until the console says stop, shut down.
// With --check: start up, summarise what was built, and shut down without playing. With --render:
// play the scene on the mixer's clock into a file, and shut down when it is complete.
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
#include "driver/song_players.h"
#include "driver/standard_streams.h"
#include "driver/startup.h"
#include "events/events_file.h"
#include "mixer/main_thread_wake.h"
#include "mixer/scene_events.h"
#include "mixer/scheduled_starts.h"
#include "patterns/crand.h"

namespace {

// What the threads that never wait for standard output leave the console loop to say.
void sayWhatAudioThreadsLeft() {
    readSceneEvents();
    checkRecording();
}

}  // namespace

int main(int argc, char* argv[]) {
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
    if (!options.render.empty() && !options.seed) {
        std::cerr << "quellvar: rendering with seed " + std::to_string(sceneSeed) + " (--seed " +
                         std::to_string(sceneSeed) + " renders this take again)\n"
                  << std::flush;
    }
    seedThreadGenerator(streamSeed(sceneSeed, 0));  // for whatever start-up draws

    // Shown while the sounds load, which can take a while.
    std::cout << "initializing..." << std::flush;
    if (!initQuellvar(options)) {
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

    startLevelAndFades(options);

    // A stop signal that came during start-up ends the program before any song plays.
    int status = 0;
    if (!stopSignalled() && !startSceneEvents(options, sceneSeed)) {
        status = 255;
    } else if (!options.render.empty()) {
        if (!stopSignalled()) status = renderScene(options.render, options.lengthMillis, sceneSeed);
    } else if (!options.record.empty() && !startRecording(options.record)) {
        status = 255;
    } else {
        const bool dancing = !stopSignalled();
        if (dancing) {
            if (options.watch) watchScene(options.playlist);
            beginSceneFades(0);
            letsDance(sceneSeed);
            startReloads(options.playlist, sceneSeed);
        }
        // The lines of notes the mixer refused, and a recording that failed, are said here, as
        // each wakes the loop.
        ConsoleEnd live;
        live.tick = sayWhatAudioThreadsLeft;
        live.tickMillis = -1;
        const int signals = runConsole(live);
        if (dancing) fadeOutOnStop(live, signals);
        stopReloads();
    }

    cleanUp();
    if (captureWriteFailed() || eventsWriteFailed()) status = kRenderCannotWrite;
    return checkStandardOutput(status);
}
