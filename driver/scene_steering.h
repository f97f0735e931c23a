// The playing scene as remote control steers it (remote_control.h): its songs as the playlist
// started them, by their place in the scene, with their players' progress; a reload as SIGUSR1
// asks for it; and the stop of the scene as q stops it.
//
// Threads: made on the main thread before the players start; then any thread.
#pragma once

#include <list>
#include <vector>

#include "driver/remote_control.h"
#include "sync/mutex.h"

class Song;

class SceneSteering : public SteerableScene {
public:
    explicit SceneSteering(const std::list<Song*>& songs);

    std::vector<SteeredSong> songs() override;
    void reload() override;
    void stopScene(std::int64_t fadeFrames) override;
    void stopSong(int position) override;
    bool startSong(int position, std::int64_t frame) override;

private:
    Mutex mutex;
    // State and passes are filled in when asked.
    std::vector<SteeredSong> known GUARDED_BY(mutex);
    std::vector<bool> stopped GUARDED_BY(mutex);  // by position
};
