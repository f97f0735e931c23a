// The playing scene as remote control steers it (remote_control.h): its songs as the playlist
// started them, by their place in the scene, with their players' progress; a reload as SIGUSR1
// asks for it; and the stop of the scene as q stops it.
//
// A song's stop and start are its player's (driver/song_players.h) as well as the mix's: the player
// ends its pass at once with its " done" line, and starts again with its "playing " line, its time
// beginning on the frame the command took effect on.
//
// Threads: made on the main thread before the players start; then any thread.
#pragma once

#include <vector>

#include "driver/remote_control.h"
#include "sync/mutex.h"

struct Scene;

class SceneSteering : public SteerableScene {
public:
    // scene's songs as they start; rendering: a song stopped is not started again, since a
    // render's clock waits for the players it began with.
    SceneSteering(Scene* scene, bool rendering);

    std::vector<SteeredSong> songs() override;
    void reload() override;
    void stopScene(std::int64_t fadeFrames) override;
    void stopSong(int position) override;
    bool startSong(int position, std::int64_t frame) override;

private:
    Scene* const scene;
    const bool rendering;
    Mutex mutex;
    // State and passes are filled in when asked.
    std::vector<SteeredSong> known GUARDED_BY(mutex);
    std::vector<bool> stopped GUARDED_BY(mutex);  // by position
};
