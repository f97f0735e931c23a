/*
 * Turns the fade options into frame counts at the mixer's rate, starts the mix level with them,
 * and begins the fades as a scene starts or is told to stop. startLevelAndFades must run first,
 * since both later steps rely on the state it leaves here. Without it no fade out starts.
 */
#include "driver/fades.h"

#include <atomic>
#include <iostream>
#include <string>

#include "mixer/mix_level.h"
#include "mixer/mixer_settings.h"
#include "mixer/sdl_error_text.h"
#include "text/duration.h"

namespace {

std::uint64_t fadeOutFrames = 0;  // 0: no fade out
bool levelSet = false;
std::atomic<std::int64_t> stopFadeFrames{-1};  // -1: none asked for

}  // namespace

void startLevelAndFades(const Options& options, bool steered) {
    const int rate = openedMixerRate();
    MixLevel level;
    level.gainDb = options.gainDb;
    level.fadeInFrames = std::uint64_t(framesInMillis(options.fadeInMillis, rate));
    level.fadeOutFrames = std::uint64_t(framesInMillis(options.fadeOutMillis, rate));
    level.steered = steered;
    levelSet = startMixLevel(level);
    if (!levelSet) {
        std::cerr << std::string("quellvar: the level and fades of the mix cannot be set (") +
                         sdlErrorText() + "), so it plays at its own level\n"
                  << std::flush;
    }
    // A level that failed to start leaves 0 here, which turns off both the take's fade out and the
    // stop's.
    fadeOutFrames = levelSet ? level.fadeOutFrames : 0;
}

void beginSceneFades(std::uint64_t lengthFrames) {
    beginFadeIn();
    if (fadeOutFrames != 0 && lengthFrames != 0) {
        // Signed, so a take shorter than its fade gives a negative start: 100 - 300 = -200.
        beginFadeOut(std::int64_t(lengthFrames) - std::int64_t(fadeOutFrames));
    }
}

void setStopFadeFrames(std::int64_t frames) { stopFadeFrames = frames; }

void fadeOutOnStop(ConsoleEnd end, int signalsAtStop) {
    const std::int64_t asked = stopFadeFrames.load();
    if (asked >= 0 && levelSet) {
        beginFadeOutOver(asked);
    } else if (fadeOutFrames == 0) {
        return;
    } else {
        beginFadeOut();
    }
    // end is a copy, so this default stays out of the caller's loop.
    if (!end.sceneOver) end.sceneOver = fadeOutEnded;
    end.signalsBefore = signalsAtStop;
    runConsole(end);
}
