#include "driver/fades.h"

#include <SDL.h>

#include <iostream>
#include <string>

#include "mixer/mix_level.h"
#include "mixer/mixer_settings.h"
#include "text/duration.h"

namespace {

std::uint64_t fadeOutFrames = 0;  // 0: no fade out
bool levelSet = false;

}  // namespace

void startLevelAndFades(const Options& options) {
    const int rate = openedMixerRate();
    MixLevel level;
    level.gainDb = options.gainDb;
    level.fadeInFrames = std::uint64_t(framesInMillis(options.fadeInMillis, rate));
    level.fadeOutFrames = std::uint64_t(framesInMillis(options.fadeOutMillis, rate));
    levelSet = startMixLevel(level);
    if (!levelSet) {
        std::cerr << std::string("quellvar: the level and fades of the mix cannot be set (") +
                         SDL_GetError() + "), so it plays at its own level\n"
                  << std::flush;
    }
    fadeOutFrames = levelSet ? level.fadeOutFrames : 0;
}

void beginSceneFades(std::uint64_t lengthFrames) {
    beginFadeIn();
    if (fadeOutFrames != 0 && lengthFrames != 0) {
        beginFadeOut(std::int64_t(lengthFrames) - std::int64_t(fadeOutFrames));
    }
}

void fadeOutOnStop(ConsoleEnd end, int signalsAtStop) {
    if (fadeOutFrames == 0) return;
    beginFadeOut();
    if (end.sceneOver == nullptr) end.sceneOver = fadeOutEnded;
    end.signalsBefore = signalsAtStop;
    runConsole(end);
}
