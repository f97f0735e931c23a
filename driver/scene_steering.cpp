#include "driver/scene_steering.h"

#include "driver/console.h"
#include "driver/fades.h"
#include "driver/scene_reload.h"
#include "driver/song_players.h"
#include "patterns/song.h"

SceneSteering::SceneSteering(const std::list<Song*>& songs) {
    int position = 0;
    for (const Song* song : songs) {
        SteeredSong steered;
        steered.name = song->songName;
        steered.position = position++;
        known.push_back(steered);
    }
    stopped.assign(known.size(), false);
}

std::vector<SteeredSong> SceneSteering::songs() {
    MutexLock lock(mutex);
    std::vector<SteeredSong> songs = known;
    for (SteeredSong& song : songs) {
        song.passes = playerPasses(song.position);
        song.state = stopped[std::size_t(song.position)] ? SongState::Stopped
                     : playerEnded(song.position)        ? SongState::Ended
                                                         : SongState::Playing;
    }
    return songs;
}

void SceneSteering::reload() { reloadNow(); }

void SceneSteering::stopScene(std::int64_t fadeFrames) {
    if (fadeFrames >= 0) setStopFadeFrames(fadeFrames);
    requestStop();
}

void SceneSteering::stopSong(int position) {
    MutexLock lock(mutex);
    if (position >= 0 && std::size_t(position) < stopped.size())
        stopped[std::size_t(position)] = true;
}

bool SceneSteering::startSong(int position, std::int64_t) {
    MutexLock lock(mutex);
    if (position >= 0 && std::size_t(position) < stopped.size())
        stopped[std::size_t(position)] = false;
    return true;
}
