#include "driver/startup.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <iostream>
#include <string>

#include "driver/program_state.h"
#include "driver/song_players.h"
#include "patterns/song.h"
#include "playlist/song_statements.h"
#include "sound/mixer_settings.h"
#include "text/source_text.h"

bool initQuellvar(const char* path) {
    std::string text;
    if (!loadFile(path, &text)) {
        std::cout << "Unable to load file " << path << std::endl;
        return false;
    }
    cleanPlaylistText(&text);

    if (SDL_Init(SDL_INIT_AUDIO) == -1) {
        std::cout << "SDL initialization error : " << SDL_GetError() << std::endl;
        return false;
    }
    if (Mix_OpenAudio(kDefaultMixerRate, kMixerFormat, kMixerOutputChannels, kMixerBufferFrames) ==
        -1) {
        std::cout << "Unable to open audio! : " << SDL_GetError() << std::endl;
        return false;
    }
    Mix_AllocateChannels(kMixerChannels);

    if (!analyzeFileString(&text, &lst_psongs)) {
        std::cout << "Analyzing File String Failed" << std::endl;
        return false;
    }

    my_sem = SDL_CreateSemaphore(1);
    if (my_sem == nullptr) std::cout << "Failed to Create a Semaphore" << std::endl;
    return true;
}

void cleanUp() {
    stopDance();

    std::cout << "halting " << Mix_Playing(-1) << " channels...";
    if (Mix_Playing(-1) > 0) Mix_HaltChannel(-1);
    Mix_AllocateChannels(0);
    std::cout << "done." << std::endl;

    // Every player has been joined, so no song is read any more.
    std::cout << "cleaning memory...";
    for (it_psongs = lst_psongs.begin(); it_psongs != lst_psongs.end(); ++it_psongs) {
        delete *it_psongs;
    }
    lst_psongs.clear();
    std::cout << "done" << std::endl;

    Mix_CloseAudio();
    std::cout << "audio closed" << std::endl;
    SDL_Quit();
    std::cout << "quellvar is terminated" << std::endl;
}
