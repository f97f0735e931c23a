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
#include "driver/render.h"
#include "driver/scene.h"
#include "driver/scene_reload.h"
#include "driver/standard_streams.h"
#include "driver/startup.h"
#include "events/events_file.h"
#include "mixer/main_thread_wake.h"
#include "mixer/scene_events.h"
#include "mixer/scheduled_starts.h"
#include "patterns/crand.h"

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
    Scene scene;
    scene.seed = options.seed.value_or(clockSceneSeed());
    const std::uint32_t sceneSeed = scene.seed;
    if (!options.render.empty() && !options.seed) {
        std::cerr << "quellvar: rendering with seed " + std::to_string(sceneSeed) + " (--seed " +
                         std::to_string(sceneSeed) + " renders this take again)\n"
                  << std::flush;
    }
    seedThreadGenerator(streamSeed(sceneSeed, 0));  // for whatever start-up draws

    // Shown while the sounds load, which can take a while.
    std::cout << "initializing..." << std::flush;
    if (!initQuellvar(options, &scene)) {
        std::cout << "Quellvar Initialization Failed" << std::endl;
        printHeldNotes(&scene);
        cleanUp(&scene, !options.check);
        return checkStandardOutput(-1);
    }
    if (options.check) {
        std::cout << "done" << std::endl;
        printHeldNotes(&scene);
        printCheckSummary(scene.lst_psongs);
        printPlaylistWarnings(scene);  // those a start-up that plays prints, after the summary
        cleanUp(&scene, false);
        return checkStandardOutput(0);
    }
    std::cout << "done\ntype 'q' and enter to exit" << std::endl;
    printHeldNotes(&scene);

    startLevelAndFades(options);

    // A stop signal that came during start-up ends the program before any song plays.
    int status = 0;
    if (!stopSignalled() && !startSceneEvents(options, sceneSeed)) {
        status = 255;
    } else if (!options.render.empty()) {
        if (!stopSignalled()) {
            status = scene.render.renderScene(scene.lst_psongs, &scene.players, options.render,
                                              options.lengthMillis, sceneSeed);
        }
    } else if (!options.record.empty() && !scene.render.startRecording(options.record)) {
        status = 255;
    } else {
        const bool dancing = !stopSignalled();
        if (dancing) {
            if (options.watch) watchScene(scene, options.playlist);
            beginSceneFades(0);
            scene.players.letsDance(scene.lst_psongs, sceneSeed, *scene.clock);
            startReloads(&scene, options.playlist);
        }
        // The lines of notes the mixer refused, and a recording that failed, are said here, as
        // each wakes the loop.
        ConsoleEnd live;
        live.tick = [&scene] {
            readSceneEvents();
            scene.render.checkRecording();
        };
        live.tickMillis = -1;
        live.playersFinished = [&scene] { return scene.players.allPlayersFinished(); };
        const int signals = runConsole(live);
        if (dancing) fadeOutOnStop(live, signals);
        stopReloads();
    }

    cleanUp(&scene);
    if (scene.render.captureWriteFailed() || eventsWriteFailed()) status = kRenderCannotWrite;
    return checkStandardOutput(status);
}
