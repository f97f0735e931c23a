#include "mixer/mixer_settings.h"

#include <SDL_mixer.h>

#include "mixer/speaker_layout.h"

int openedMixerRate() {
    int rate = 0;
    if (Mix_QuerySpec(&rate, nullptr, nullptr) == 0) rate = kDefaultMixerRate;
    return rate;
}

int mixerOutputChannels() { return speakerLayout().channels; }
