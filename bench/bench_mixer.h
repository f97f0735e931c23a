// Opens audio and the mixer as the program opens them, for the benchmarks and the reference
// programs (which link SDL and SDL_mixer only, so this stays a header).
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <iostream>

#include "mixer/mixer_settings.h"

// With channels output channels (2, 4 or 6: the speaker layout's). False, after printing SDL's
// error on standard error, when either cannot be opened.
inline bool openBenchMixer(int channels = 2) {
    if (SDL_Init(SDL_INIT_AUDIO) == -1 ||
        Mix_OpenAudio(kDefaultMixerRate, kMixerFormat, channels, kMixerBufferFrames) == -1) {
        std::cerr << "cannot open audio: " << SDL_GetError() << std::endl;
        return false;
    }
    Mix_AllocateChannels(kMixerChannels);
    return true;
}
