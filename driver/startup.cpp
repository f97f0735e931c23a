#include "driver/startup.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "driver/program_state.h"
#include "driver/song_players.h"
#include "patterns/song.h"
#include "playlist/song_statements.h"
#include "sound/mixer_settings.h"
#include "sound/sound_paths.h"
#include "text/source_text.h"

namespace {

// Lines for standard error, held back while "initializing..." waits for its line end.
std::string heldNotes;

// Opens SDL's audio and the mixer at rate; false with the line that says why in *failure.
bool openAudio(int rate, std::string* failure) {
    if (SDL_Init(SDL_INIT_AUDIO) == -1) {
        *failure = std::string("SDL initialization error : ") + SDL_GetError();
        return false;
    }
    if (Mix_OpenAudio(rate, kMixerFormat, kMixerOutputChannels, kMixerBufferFrames) == -1) {
        *failure = std::string("Unable to open audio! : ") + SDL_GetError();
        return false;
    }
    return true;
}

bool usesDriver(const char* name) {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    return driver != nullptr && std::strcmp(driver, name) == 0;
}

// A check plays nothing, so any device will do: when the one SDL picks cannot be opened, SDL's
// dummy driver stands in. The disk driver is never used, since opening it writes a recording.
bool openAudioForCheck(int rate, std::string* failure) {
    if (!usesDriver("disk") && openAudio(rate, failure)) return true;
    if (usesDriver("dummy")) return false;
    if (!usesDriver("disk")) {
        heldNotes += "quellvar: " + *failure + "; checking with SDL's dummy audio driver\n";
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return openAudio(rate, failure);
}

}  // namespace

bool initQuellvar(const Options& options) {
    const char* path = options.playlist.c_str();
    std::string text;
    if (!loadFile(path, &text)) {
        std::cout << "Unable to load file " << path << std::endl;
        return false;
    }
    cleanPlaylistText(&text);

    std::string failure;
    const bool opened = options.check ? openAudioForCheck(options.rate, &failure)
                                      : openAudio(options.rate, &failure);
    if (!opened) {
        std::cout << failure << std::endl;
        return false;
    }
    Mix_AllocateChannels(kMixerChannels);

    setSoundFolder(playlistFolder(options.playlist));
    if (!analyzeFileString(&text, &lst_psongs)) {
        std::cout << "Analyzing File String Failed" << std::endl;
        return false;
    }

    my_sem = SDL_CreateSemaphore(1);
    if (my_sem == nullptr) std::cout << "Failed to Create a Semaphore" << std::endl;
    return true;
}

void printHeldNotes() {
    if (heldNotes.empty()) return;
    std::cerr << heldNotes << std::flush;
    heldNotes.clear();
}

void cleanUp(bool report) {
    // Each line only when reporting; the steps run either way.
    auto say = [report](const char* text, bool lineEnd) {
        if (!report) return;
        std::cout << text;
        if (lineEnd) std::cout << std::endl;
    };
    if (report) stopDance();  // a check started no player

    if (report) std::cout << "halting " << Mix_Playing(-1) << " channels...";
    if (Mix_Playing(-1) > 0) Mix_HaltChannel(-1);
    Mix_AllocateChannels(0);
    say("done.", true);

    // Every player has been joined, so no song is read any more.
    say("cleaning memory...", false);
    for (it_psongs = lst_psongs.begin(); it_psongs != lst_psongs.end(); ++it_psongs) {
        delete *it_psongs;
    }
    lst_psongs.clear();
    say("done", true);

    Mix_CloseAudio();
    say("audio closed", true);
    SDL_Quit();
    say("quellvar is terminated", true);
}
