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
#include "driver/remote_control.h"
#include "driver/render.h"
#include "driver/scene.h"
#include "driver/scene_reload.h"
#include "driver/scene_report_run.h"
#include "driver/scene_steering.h"
#include "driver/service_notifier.h"
#include "driver/standard_streams.h"
#include "driver/startup.h"
#include "events/events_file.h"
#include "mixer/main_thread_wake.h"
#include "mixer/mix_commands.h"
#include "mixer/mixer_clock.h"
#include "mixer/mixer_settings.h"
#include "mixer/scene_events.h"
#include "mixer/scheduled_starts.h"
#include "mixer/song_levels.h"
#include "mixer/stream_clock.h"
#include "patterns/crand.h"
#include "patterns/song.h"
#include "patterns/song_time.h"

namespace {

constexpr int kMallocArenas = 2;

// What a service manager is told: counters only, read without waiting for the mixer's thread.
std::int64_t framesMixed() { return mixerClock().mixedFrames(); }
std::string counted(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}
const SongPlayers* summarisedPlayers = nullptr;  // the scene's, for the summary's thread
std::string sceneSummary() {
    return counted(std::uint64_t(summarisedPlayers->playingPlayerCount()), "song", "songs") +
           " playing, " + counted(refusedStartCount(), "note", "notes") + " refused";
}

Command commandOf(CommandKind kind) {
    Command command;
    command.kind = kind;
    return command;
}

// Whether songs hold one named name.
bool songNamed(const std::list<Song*>& songs, const std::string& name) {
    for (const Song* song : songs)
        if (song->songName == name) return true;
    return false;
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
    Scene scene;
    scene.players.setPlayerBound(options.maxPlayers);
    scene.seed = options.seed.value_or(clockSceneSeed());
    const std::uint32_t sceneSeed = scene.seed;
    if (options.rendersScene() && !options.seed) {
        std::cerr << "quellvar: rendering with seed " + std::to_string(sceneSeed) + " (--seed " +
                         std::to_string(sceneSeed) + " renders this take again)\n"
                  << std::flush;
    }
    seedThreadGenerator(streamSeed(sceneSeed, 0));  // for whatever start-up draws

    summarisedPlayers = &scene.players;
    if (!options.check && !options.rendersScene())
        prepareServiceNotifier({framesMixed, sceneSummary});
    // Shown while the sounds load, which can take a while.
    std::cout << "initializing..." << std::flush;
    RemoteControl control;
    std::string controlError;
    const bool started = initQuellvar(options, &scene);
    // The control port, its log and the replay file, before anything plays: one that cannot be
    // opened or read stops start-up as a playlist that cannot.
    if (!started || !control.open(options, openedMixerRate(), &controlError)) {
        stopServiceNotifier();
        std::cout << "Quellvar Initialization Failed" << std::endl;
        if (!controlError.empty()) std::cerr << "quellvar: " + controlError + "\n" << std::flush;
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
    if (!options.solo.empty() && !songNamed(scene.lst_psongs, options.solo)) {
        std::cerr << "quellvar: no song \"" + options.solo + "\" in " + options.playlist + "\n"
                  << std::flush;
        cleanUp(&scene, false);
        return checkStandardOutput(kUsageError);
    }
    scene.players.setSoloSong(options.solo);

    enableSongLevels(control.active(), options.maxPlayers);
    startLevelAndFades(options, control.active());
    SceneSteering steering(&scene, !options.render.empty());
    // The mix steers songs by number: a reload's removals and the numbers it gives again are the
    // control's to square with what it steered.
    if (control.active()) scene.players.watchSongNumbers(&control);

    // A stop signal that came during start-up ends the program before any song plays.
    int status = 0;
    if (!stopSignalled() && !startSceneEvents(options, sceneSeed)) {
        status = 255;
    } else if (options.rendersScene()) {
        if (stopSignalled()) {
        } else if (options.measuresScene() &&
                   !renderEnds(scene.lst_psongs, scene.players, options.lengthMillis)) {
            status = kRenderRefused;
        } else if (options.measuresScene() && !startSceneReport(options, scene)) {
            status = 255;
        } else {
            // A replay's commands wait for the render's first frame.
            status = scene.render.renderScene(scene.lst_psongs, &scene.players, options.render,
                                              options.lengthMillis, sceneSeed,
                                              [&] { control.start(&steering); });
            status = finishSceneReport(status, stopSignalled());
        }
    } else if (!options.record.empty() && !scene.render.startRecording(options.record)) {
        status = 255;
    } else {
        const bool dancing = !stopSignalled();
        if (dancing) {
            if (options.watch) watchScene(scene, options.playlist);
            beginSceneFades(0);
            scene.players.letsDance(scene.lst_psongs, sceneSeed, *scene.clock);
            setSceneOriginFrame(framesInMicros(sceneOpenedAtMicros(), openedMixerRate()));
            if (control.active()) {
                routeReloads(
                    [&control] { control.request(commandOf(CommandKind::Reload), false); });
                control.start(&steering);
            }
            startReloads(&scene, options.playlist);
            tellServiceReady();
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
        // The console's word, the end of input or a signal is the control's quit, logged as one.
        if (dancing && control.active() && !control.stoppedTheScene()) {
            control.request(commandOf(CommandKind::Quit));
        }
        tellServiceStopping();
        if (dancing) fadeOutOnStop(live, signals);
        stopReloads();
    }
    control.stop();

    stopServiceNotifier();
    cleanUp(&scene);
    if (scene.render.captureWriteFailed() || eventsWriteFailed()) status = kRenderCannotWrite;
    return checkStandardOutput(status);
}
