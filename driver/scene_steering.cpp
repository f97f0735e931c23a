#include "driver/scene_steering.h"

#include "driver/console.h"
#include "driver/fades.h"
#include "driver/scene.h"
#include "driver/scene_reload.h"
#include "driver/song_players.h"
#include "mixer/mixer_settings.h"
#include "mixer/scene_names.h"
#include "patterns/song.h"
#include "patterns/song_time.h"
#include "text/console_lines.h"

SceneSteering::SceneSteering(Scene* scene, bool rendering) : scene(scene), rendering(rendering) {
    int position = 0;
    for (const Song* song : scene->lst_psongs) {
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
    if (!scene->players.stopPlayer(position)) return;
    MutexLock lock(mutex);
    if (position >= 0 && std::size_t(position) < stopped.size())
        stopped[std::size_t(position)] = true;
}

bool SceneSteering::startSong(int position, std::int64_t frame) {
    if (rendering) {
        printErrorLine("quellvar: a render does not start a song again (" +
                       sceneSongName(position) + "): it plays on silent");
        return false;
    }
    // The scene opened on a whole frame, so its time plus the frame's is the frame itself.
    const std::uint64_t micros =
        sceneOpenedAtMicros() + std::uint64_t(frame) * 1000000 / std::uint64_t(openedMixerRate());
    if (!scene->players.restartPlayer(position, micros)) return false;
    MutexLock lock(mutex);
    if (position >= 0 && std::size_t(position) < stopped.size())
        stopped[std::size_t(position)] = false;
    return true;
}
