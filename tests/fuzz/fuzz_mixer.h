// Opens audio and the mixer as the program opens them, on SDL's dummy driver, for the whole life
// of a fuzz target; a target that cannot open them aborts, since it would test nothing.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdlib>
#include <iostream>

#include "mixer/mixer_settings.h"

inline void openFuzzMixer() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_AUDIO) == -1 ||
        Mix_OpenAudio(kDefaultMixerRate, kMixerFormat, mixerOutputChannels(), kMixerBufferFrames) ==
            -1) {
        std::cerr << "cannot open the dummy audio device: " << SDL_GetError() << std::endl;
        std::abort();
    }
    Mix_AllocateChannels(kMixerChannels);
}
