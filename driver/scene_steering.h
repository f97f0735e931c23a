// The playing scene as remote control steers it (remote_control.h): its songs as they play now,
// from the players (a reload's new songs among them, the songs it removed not), by their numbers
// in the scene, with their players' progress; a reload as SIGUSR1 asks for it; and the stop of the
// scene as q stops it.
//
// A song's stop and start are its player's (driver/song_players.h) as well as the mix's: the player
// ends its pass at once with its " done" line, and starts again with its "playing " line, its time
// beginning on the frame the command took effect on. In a render, whose players run ahead of the
// mix, a player stopped is woken from its rest to end at once and the notes it queued past the
// stop are dropped, and one started again is waited for by the mix (patterns/mixed_clock.h), which
// waits for each command to be carried out before it mixes on (mixer/mix_commands.h): the song
// starts on the frame it started on live.
//
// Threads: made on the main thread before the players start; then any thread.
#pragma once

#include <vector>

#include "driver/remote_control.h"

struct Scene;

class SceneSteering : public SteerableScene {
public:
    SceneSteering(Scene* scene, bool rendering);

    std::vector<SteeredSong> songs() override;
    void reload() override;
    void stopScene(std::int64_t fadeFrames) override;
    void stopSong(int position, std::int64_t frame) override;
    bool startSong(int position, std::int64_t frame) override;

private:
    Scene* const scene;
    const bool rendering;
};
