#include "driver/scene_steering.h"

#include "driver/console.h"
#include "driver/fades.h"
#include "driver/scene.h"
#include "driver/scene_reload.h"
#include "driver/song_players.h"
#include "mixer/mixer_settings.h"
#include "patterns/mixed_clock.h"
#include "patterns/song_time.h"

SceneSteering::SceneSteering(Scene* scene, bool rendering) : scene(scene), rendering(rendering) {}

std::vector<SteeredSong> SceneSteering::songs() {
    std::vector<SteeredSong> songs;
    for (const PlayerState& player : scene->players.sceneSongs()) {
        SteeredSong song;
        song.name = player.name;
        song.position = player.songPosition;
        song.passes = player.passes;
        song.state = player.stopped ? SongState::Stopped
                     : player.ended ? SongState::Ended
                                    : SongState::Playing;
        songs.push_back(song);
    }
    return songs;
}

void SceneSteering::reload() { reloadNow(); }

void SceneSteering::stopScene(std::int64_t fadeFrames) {
    if (fadeFrames >= 0) setStopFadeFrames(fadeFrames);
    requestStop();
}

namespace {

// The scene opened on a whole frame, so its time plus the frame's is the frame itself.
std::uint64_t microsOfFrame(std::int64_t frame) {
    return sceneOpenedAtMicros() +
           std::uint64_t(frame) * 1000000 / std::uint64_t(openedMixerRate());
}

}  // namespace

void SceneSteering::stopSong(int position, std::int64_t frame) {
    if (!scene->players.stopPlayer(position)) return;
    if (!rendering) return;
    // The player ran ahead of the mix: what it queued past the stop a live one never handed, and
    // its rest may end far ahead, so it ends its pass now, as a live one would by now.
    dropMixedStarts(position, microsOfFrame(frame));
    wakeMixedPlayers();
}

bool SceneSteering::startSong(int position, std::int64_t frame) {
    const std::uint64_t micros = microsOfFrame(frame);
    // Counted before its thread can end, so that the mix never finds every player done between.
    if (rendering) changeMixedPlayers(1);
    if (scene->players.restartPlayer(position, micros)) return true;
    if (rendering) changeMixedPlayers(-1);
    return false;
}
