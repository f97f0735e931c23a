/*
 * Answers from the open mixer first, and only without one falls back on the default rate or on a
 * plan kept in two unlocked variables.
 */
#include "mixer/mixer_settings.h"

#include <SDL_mixer.h>

#include "mixer/speaker_layout.h"

int openedMixerRate() {
    int rate = 0;
    if (Mix_QuerySpec(&rate, nullptr, nullptr) == 0) rate = kDefaultMixerRate;
    return rate;
}

int mixerOutputChannels() { return speakerLayout().channels; }

namespace {

// The format planned for reading without a device; a rate of 0 plans none.
int plannedRate = 0;
int plannedChannels = 0;

}  // namespace

bool mixerFormat(int* rate, Uint16* format, int* channels) {
    if (Mix_QuerySpec(rate, format, channels) != 0) return true;
    // The outputs stay unwritten here, so callers must check the result before using them.
    if (plannedRate == 0) return false;
    *rate = plannedRate;
    *format = kMixerFormat;
    *channels = plannedChannels;
    return true;
}

// Rate 0 withdraws an earlier plan; an open mixer still overrides any plan.
void planMixerFormat(int rate, int channels) {
    plannedRate = rate;
    plannedChannels = channels;
}
