#include "driver/startup.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <unistd.h>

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
#include "mixer/mixer_engine.h"
#include "mixer/mixer_settings.h"
#include "mixer/scene_events.h"
#include "mixer/scheduled_starts.h"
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

// A device may open fewer channels than a ring asked for; the mix would then be meant for
// speakers that are not there. Stereo takes what it always took.
bool openedAllSpeakers(std::string* failure) {
    if (!speakerLayout().isRing()) return true;
    int channels = 0;
    Mix_QuerySpec(nullptr, nullptr, &channels);
    if (channels == mixerOutputChannels()) return true;
    *failure = "Unable to open audio! : the device opened " + std::to_string(channels) +
               " channels, not " + std::to_string(mixerOutputChannels());
    Mix_CloseAudio();
    return false;
}

// Opens SDL's audio and the mixer at rate; false with the line that says why in *failure.
bool openAudio(int rate, std::string* failure) {
    if (SDL_Init(SDL_INIT_AUDIO) == -1) {
        *failure = std::string("SDL initialization error : ") + SDL_GetError();
        return false;
    }
    if (Mix_OpenAudio(rate, kMixerFormat, mixerOutputChannels(), kMixerBufferFrames) == -1) {
        *failure = std::string("Unable to open audio! : ") + SDL_GetError();
        return false;
    }
    return openedAllSpeakers(failure);
}

// A check plays nothing, so it opens no device at all: its sounds are decoded for the mixer the
// scene would play on, at rate and on the speakers' channels.
bool planAudioForCheck(int rate) {
    planMixerFormat(rate, mixerOutputChannels());
    return true;
}

// A render mixes through SDL's disk driver into /dev/null (render.h). The driver's warning that
// it writes a file would only mislead, so standard error is silenced while it opens.
bool openAudioForRender(int rate, std::string* failure) {
    useRenderAudio();
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const bool silenced = saved >= 0 && null >= 0 && dup2(null, STDERR_FILENO) >= 0;
    const bool opened = openAudio(rate, failure);
    std::fflush(stderr);
    if (silenced) dup2(saved, STDERR_FILENO);
    if (null >= 0) close(null);
    if (saved >= 0) close(saved);
    return opened;
}

}  // namespace

bool initQuellvar(const Options& options, Scene* scene) {
    scene->checking = options.check;
    std::string& heldNotes = scene->heldNotes;
    if (!readPlaylist(options.playlist, &scene->startupLoad)) return false;

    setSpeakerLayout(options.speakers);
    std::string failure;
    const bool opened = options.check             ? planAudioForCheck(options.rate)
                        : !options.render.empty() ? openAudioForRender(options.rate, &failure)
                                                  : openAudio(options.rate, &failure);
    if (!opened) {
        std::cout << failure << std::endl;
        if (options.speakers.isRing()) {
            heldNotes += "quellvar: the device cannot play " +
                         describeSpeakerLayout(options.speakers) + "\n";
        }
        heldNotes +=
            "quellvar: no audio device could be opened, so nothing can play (" + failure + ")\n";
        // A render needs no device, and the dummy driver plays without one, in real time.
        if (!options.check && options.render.empty()) heldNotes += kNoDeviceHint;
        return false;
    }
    Mix_AllocateChannels(kMixerChannels);
    // The output stream is the players' clock; a device that mixes nothing leaves them the
    // monotonic clock, with notes on the mixer's buffers. A check plays nothing.
    if (!options.check) {
        if (startMixerEngine()) {
            scene->clock = &streamPlayClock();
            startServiceNotifier();  // the stream's clock runs: its frames may be read
        } else {
            heldNotes += std::string("quellvar: notes start on the mixer's buffers: ") +
                         SDL_GetError() + "\n";
        }
    }

    setSoundFolder(playlistFolder(options.playlist));
    setMemoryBudget(options.memoryBudget);
    return buildSongs(&scene->startupLoad, &scene->lst_psongs);
}

namespace {

// Drops the notes queued for the mixer and prints the lines of those it refused.
void dropQueuedNotes() {
    SDL_LockAudio();
    dropScheduledStarts(nullptr, nullptr);
    SDL_UnlockAudio();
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

    if (report) std::cout << "halting " << Mix_Playing(-1) << " channels...";
    if (Mix_Playing(-1) > 0) Mix_HaltChannel(-1);
    Mix_AllocateChannels(0);
    say("done.", true);

    // Every player has been joined, so no song is read any more.
    say("cleaning memory...", false);
    for (Song* song : scene->lst_psongs) delete song;
    scene->lst_psongs.clear();
    // Samples a reload let go while they rang, and the channels still playing them.
    freeDeferredSamples();
    deferSampleFreeing(false);
    say("done", true);

    Mix_CloseAudio();
    say("audio closed", true);
    SDL_Quit();
    say("quellvar is terminated", true);
}
