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
#include "driver/remote_control.h"
#include "driver/render.h"
#include "driver/scene_reload.h"
#include "driver/scene_steering.h"
#include "driver/song_players.h"
#include "driver/standard_streams.h"
#include "driver/startup.h"
#include "events/events_file.h"
#include "mixer/main_thread_wake.h"
#include "mixer/mix_commands.h"
#include "mixer/mixer_settings.h"
#include "mixer/scene_events.h"
#include "mixer/scheduled_starts.h"
#include "mixer/song_levels.h"
#include "mixer/stream_clock.h"
#include "patterns/crand.h"
#include "patterns/song_time.h"

namespace {

// What the threads that never wait for standard output leave the console loop to say.
void sayWhatAudioThreadsLeft() {
    readSceneEvents();
    checkRecording();
}

Command commandOf(CommandKind kind) {
    Command command;
    command.kind = kind;
    return command;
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
    RemoteControl control;
    std::string controlError;
    const bool started = initQuellvar(options);
    // The control port, its log and the replay file, before anything plays: one that cannot be
    // opened or read stops start-up as a playlist that cannot.
    if (!started || !control.open(options, openedMixerRate(), &controlError)) {
        std::cout << "Quellvar Initialization Failed" << std::endl;
        if (!controlError.empty()) std::cerr << "quellvar: " + controlError + "\n" << std::flush;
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

    enableSongLevels(control.active());
    startLevelAndFades(options, control.active());
    SceneSteering steering(lst_psongs);

    // A stop signal that came during start-up ends the program before any song plays.
    int status = 0;
    if (!stopSignalled() && !startSceneEvents(options, sceneSeed)) {
        status = 255;
    } else if (!options.render.empty()) {
        if (!stopSignalled()) {
            control.start(&steering);  // a replay's commands wait for the render's first frame
            status = renderScene(options.render, options.lengthMillis, sceneSeed);
        }
    } else if (!options.record.empty() && !startRecording(options.record)) {
        status = 255;
    } else {
        const bool dancing = !stopSignalled();
        if (dancing) {
            if (options.watch) watchScene(options.playlist);
            beginSceneFades(0);
            letsDance(sceneSeed);
            setSceneOriginFrame(framesInMicros(sceneOpenedAtMicros(), openedMixerRate()));
            if (control.active()) {
                routeReloads(
                    [&control] { control.request(commandOf(CommandKind::Reload), false); });
                control.start(&steering);
            }
            startReloads(options.playlist, sceneSeed);
        }
        // The lines of notes the mixer refused, and a recording that failed, are said here, as
        // each wakes the loop.
        ConsoleEnd live;
        live.tick = sayWhatAudioThreadsLeft;
        live.tickMillis = -1;
        const int signals = runConsole(live);
        // The console's word, the end of input or a signal is the control's quit, logged as one.
        if (dancing && control.active() && !control.stoppedTheScene()) {
            control.request(commandOf(CommandKind::Quit));
        }
        if (dancing) fadeOutOnStop(live, signals);
        stopReloads();
    }
    control.stop();

    cleanUp();
    if (captureWriteFailed() || eventsWriteFailed()) status = kRenderCannotWrite;
    return checkStandardOutput(status);
}
