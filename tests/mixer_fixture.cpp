/*
 * Brings audio up in order, SDL, then the mixer, then the engine. A step that fails records a test
 * failure and closes what the earlier ones opened, so a false return leaves nothing for the caller
 * to close.
 */
#include "tests/mixer_fixture.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "mixer/audio_device.h"
#include "mixer/mixer_engine.h"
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
    // The engine mixes the notes, as in the program.
    if (!startMixerEngine()) {
        ADD_FAILURE() << "startMixerEngine: " << SDL_GetError();
        Mix_CloseAudio();
        SDL_Quit();
        return false;
    }
    return true;
}

void closeMixer() {
    releaseChannels();
    Mix_CloseAudio();
    SDL_Quit();
}

// The fatal assertion makes googletest skip the test's body when audio did not open.
void MixerTest::SetUp() { ASSERT_TRUE(openMixer()); }

void MixerTest::TearDown() { closeMixer(); }
