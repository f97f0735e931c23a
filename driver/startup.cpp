#include "driver/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "decode/sound_paths.h"
#include "driver/events_output.h"
#include "driver/render.h"
#include "driver/scene.h"
#include "driver/scene_loading.h"
#include "driver/service_notifier.h"
#include "mixer/audio_device.h"
#include "mixer/mixer_engine.h"
#include "mixer/mixer_settings.h"
#include "mixer/scene_events.h"
#include "mixer/sdl_error_text.h"
#include "mixer/speaker_layout.h"
#include "patterns/play_clock.h"
#include "patterns/song.h"
#include "patterns/stream_play_clock.h"
#include "patterns/tree_costs.h"
#include "sound/chunk_bank.h"
#include "sound/decoded_samples.h"

namespace {

const char* const kNoDeviceHint =
    "quellvar: to hear the scene anyway, render it to a file (--render FILE --length 10m), or "
    "play it silent on SDL's dummy driver (SDL_AUDIODRIVER=dummy)\n";

// A check plays nothing, so it opens no device at all: its sounds are decoded for the mixer the
// scene would play on, at rate and on the speakers' channels.
bool planAudioForCheck(int rate) {
    planMixerFormat(rate, mixerOutputChannels());
    return true;
}

}  // namespace

bool initQuellvar(const Options& options, Scene* scene) {
    scene->checking = options.check;
    std::string& heldNotes = scene->heldNotes;
    if (!readPlaylist(options.playlist, &scene->startupLoad)) return false;

    setSpeakerLayout(options.speakers);
    std::string failure;
    // A render mixes through SDL's disk driver, touching no device (mixer/audio_device.h).
    const AudioOutput output = options.rendersScene() ? AudioOutput::kRender : AudioOutput::kDevice;
    const bool opened = options.check ? planAudioForCheck(options.rate)
                                      : openAudioDevice(options.rate, output, &failure);
    if (!opened) {
        std::cout << failure << std::endl;
        if (options.speakers.isRing()) {
            heldNotes += "quellvar: the device cannot play " +
                         describeSpeakerLayout(options.speakers) + "\n";
        }
        heldNotes +=
            "quellvar: no audio device could be opened, so nothing can play (" + failure + ")\n";
        // A render needs no device, and the dummy driver plays without one, in real time.
        if (!options.check && !options.rendersScene()) heldNotes += kNoDeviceHint;
        return false;
    }
    // The output stream is the players' clock; a device that mixes nothing leaves them the
    // monotonic clock, with notes on the mixer's buffers. A check plays nothing.
    if (!options.check) {
        if (startMixerEngine()) {
            scene->clock = &streamPlayClock();
            startServiceNotifier();  // the stream's clock runs: its frames may be read
        } else {
            heldNotes += "quellvar: notes start on the mixer's buffers: " + sdlErrorText() + "\n";
        }
    }

    setSoundFolder(playlistFolder(options.playlist));
    setMemoryBudget(options.memoryBudget);
    return buildSongs(&scene->startupLoad, &scene->lst_psongs);
}

namespace {

// Drops the notes queued for the mixer and prints the lines of those it refused.
void dropQueuedNotes() {
    dropQueuedStarts();
    readSceneEvents();
}

}  // namespace

void printHeldNotes(Scene* scene) {
    // A check that starts prints the warnings with its findings, after its summary.
    const SceneLoad& load = scene->startupLoad;
    const bool started = !load.log.hasCause();
    const std::string text =
        scene->heldNotes + sceneDiagnostics(load, true, !(scene->checking && started));
    scene->heldNotes.clear();
    if (!text.empty()) std::cerr << text << std::flush;
}

void printPlaylistWarnings(const Scene& scene) {
    const std::string text = sceneDiagnostics(scene.startupLoad, false, true);
    if (!text.empty()) std::cerr << text << std::flush;
}

void cleanUp(Scene* scene, bool report) {
    // Each line only when reporting; the steps run either way.
    auto say = [report](const char* text, bool lineEnd) {
        if (!report) return;
        std::cout << text;
        if (lineEnd) std::cout << std::endl;
    };
    // The notes handed to the mixer and not started yet go with the players, and the lines of
    // those it refused come before the shutdown's: once before the players are told to stop (all
    // of them, when the songs have ended), and once for the starts of players still running.
    dropQueuedNotes();
    if (report) scene->players.stopDance();  // a check started no player
    scene->render.finishRenderAndRecording();
    dropQueuedNotes();
    endSceneEvents();

    if (report) std::cout << "halting " << playingChannels() << " channels...";
    releaseChannels();
    say("done.", true);

    // Every player has been joined, so no song is read any more.
    say("cleaning memory...", false);
    for (Song* song : scene->lst_psongs) delete song;
    scene->lst_psongs.clear();
    // Samples a reload let go while they rang, and the channels still playing them.
    freeDeferredSamples();
    deferSampleFreeing(false);
    say("done", true);

    closeAudioDevice();
    say("audio closed", true);
    say("quellvar is terminated", true);
}
