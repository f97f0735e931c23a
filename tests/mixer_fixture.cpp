#include "tests/mixer_fixture.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "mixer/mixer_settings.h"

bool openMixer(int rate) {
    if (SDL_Init(SDL_INIT_AUDIO) == -1) {
        ADD_FAILURE() << "SDL_Init: " << SDL_GetError();
        return false;
    }
    if (Mix_OpenAudio(rate, kMixerFormat, mixerOutputChannels(), kMixerBufferFrames) == -1) {
        ADD_FAILURE() << "Mix_OpenAudio: " << SDL_GetError();
        SDL_Quit();
        return false;
    }
    Mix_AllocateChannels(kMixerChannels);
    return true;
}

void closeMixer() {
    Mix_HaltChannel(-1);
    Mix_AllocateChannels(0);
    Mix_CloseAudio();
    SDL_Quit();
}

void MixerTest::SetUp() { ASSERT_TRUE(openMixer()); }

void MixerTest::TearDown() { closeMixer(); }
