// The level of the mix and its fades as the options ask (mixer/mix_level.h), in a run's order: the
// level starts with the mixer, the fade in with the players (a take's first buffer, in a render),
// and on a stop request the fade out plays while the scene goes on, before the shutdown.
//
// Threads: the main thread.
#pragma once

#include <cstdint>

#include "driver/console.h"
#include "driver/options.h"

// Starts the level of options on the open mixer, and keeps what a take and a stop need of them;
// steered, the whole mix's gain may be changed while it plays (driver/remote_control.h).
// Says on standard error when the level cannot be set; the scene then plays at its own level.
void startLevelAndFades(const Options& options, bool steered = false);

// With the first buffer of the scene, under the audio lock for a take that must begin on it: the
// fade in begins, and a take of lengthFrames (0: until the scene ends) is given its fade out over
// its last frames, which it ends on.
void beginSceneFades(std::uint64_t lengthFrames);

// The next fade out on a stop falls over frames instead of --fade-out's length (0: at once), as a
// command asked. Any thread, before the stop it is for.
void setStopFadeFrames(std::int64_t frames);

// After a console loop that ended on a stop request (signalsAtStop: the stop signals counted
// then), with --fade-out: the mix falls to silence while the scene plays on, and this returns
// once it is silent, once end.sceneOver (when given) holds, or at once on another stop request.
// Without --fade-out it returns at once.
void fadeOutOnStop(ConsoleEnd end, int signalsAtStop);
