#include "mixer/song_levels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "mixer/level_ramp.h"
#include "mixer/mixer_settings.h"

namespace {

// What steers one song, the mixer's thread's alone. A change of whether its notes start is kept
// with the frame it comes on, so that notes of the same buffer before it still go the old way.
struct SongLevel {
    SteeredLevel gain;
    SteeredLevel sounding;  // 1 while it sounds, 0 while muted or silenced by a solo
    bool muted = false;
    bool soloed = false;
    bool stopped = false;
    bool starts = true;         // whether its notes start, from changeFrame on
    bool startedBefore = true;  // and before changeFrame
    std::int64_t changeFrame = 0;
};

std::vector<SongLevel> songs(kLeastSteeredSongs);  // sized before the mix
int soloedSongs = 0;
std::atomic<bool> enabled{false};

std::int64_t bufferStart = 0;

// The songs met so far, from 0: those that have begun a note or been steered. The others are as
// they were made, so that a change of the solos looks at the songs that play, not at every song
// that could.
std::size_t metSongs = 0;

bool known(int song) { return song >= 0 && std::size_t(song) < songs.size(); }

bool sounds(const SongLevel& level) { return !level.muted && (soloedSongs == 0 || level.soloed); }

// A song met for the first time sounds as the solos let it: silent, with no note starting, while
// another is soloed.
void meet(int song) {
    while (metSongs <= std::size_t(song)) {
        SongLevel& level = songs[metSongs++];
        level = SongLevel();
        if (soloedSongs == 0) continue;
        level.sounding.moveTo(0, 0, 0);
        level.starts = false;
        level.startedBefore = false;
    }
}

// After a change of mute or solo: every song whose sounding changes moves to it over the ramp, and
// its notes start, or stop starting, from frame on.
void settleSounding(std::int64_t frame, std::int64_t rampFrames) {
    for (std::size_t song = 0; song < metSongs; ++song) {
        SongLevel& level = songs[song];
        const double wanted = sounds(level) ? 1 : 0;
        if (wanted != level.sounding.target()) level.sounding.moveTo(frame, wanted, rampFrames);
        const bool starts = sounds(level) && !level.stopped;
        if (starts == level.starts) continue;
        level.startedBefore = frame > level.changeFrame ? level.starts : level.startedBefore;
        level.starts = starts;
        level.changeFrame = frame;
    }
}

std::int16_t scaled(std::int16_t sample, double factor) {
    const double value = std::floor(double(sample) * factor + 0.5);
    if (value > 32767) return 32767;
    if (value < -32768) return -32768;
    return std::int16_t(value);
}

}  // namespace

void enableSongLevels(bool on, int count) {
    songs.assign(std::size_t(std::clamp(count, kLeastSteeredSongs, kMostSteeredSongs)),
                 SongLevel());
    soloedSongs = 0;
    metSongs = 0;
    enabled = on;
}

int steeredSongs() { return int(songs.size()); }

bool songLevelsEnabled() { return enabled.load(); }

void resetSongLevels() {
    std::fill(songs.begin(), songs.begin() + std::ptrdiff_t(metSongs), SongLevel());
    metSongs = 0;
    soloedSongs = 0;
}

void steerSong(const MixCommand& command, std::int64_t frame) {
    if (!known(command.song)) return;
    meet(command.song);
    SongLevel& level = songs[std::size_t(command.song)];
    switch (command.kind) {
        case MixCommandKind::kSongGain:
            level.gain.moveTo(frame, command.factor, command.rampFrames);
            return;
        case MixCommandKind::kSongMute:
        case MixCommandKind::kSongUnmute:
            level.muted = command.kind == MixCommandKind::kSongMute;
            break;
        case MixCommandKind::kSongSolo:
        case MixCommandKind::kSongUnsolo: {
            const bool solo = command.kind == MixCommandKind::kSongSolo;
            if (solo != level.soloed) soloedSongs += solo ? 1 : -1;
            level.soloed = solo;
            break;
        }
        case MixCommandKind::kSongStop:
        case MixCommandKind::kSongStart:
            level.stopped = command.kind == MixCommandKind::kSongStop;
            break;
        default:
            return;
    }
    settleSounding(frame, command.rampFrames);
}

void beginSongLevelsBuffer(std::int64_t frame) { bufferStart = frame; }

bool songStartsNotes(int song, std::int64_t frame) {
    if (!known(song)) return true;
    meet(song);
    const SongLevel& level = songs[std::size_t(song)];
    return frame >= level.changeFrame ? level.starts : level.startedBefore;
}

void levelSongSamples(int song, std::int16_t* samples, int count, int channels,
                      std::int64_t firstFrame) {
    if (!known(song) || std::size_t(song) >= metSongs) return;
    const SongLevel& level = songs[std::size_t(song)];
    double gain = 1;
    double sounding = 1;
    if (level.gain.steadyFrom(bufferStart, &gain) &&
        level.sounding.steadyFrom(bufferStart, &sounding) && gain * sounding == 1) {
        return;  // at unity, to the bit
    }
    for (int i = 0; i < count; ++i) {
        const std::int64_t frame = firstFrame + i;
        const double factor = level.gain.at(frame) * level.sounding.at(frame);
        std::int16_t* sample = samples + std::size_t(i) * std::size_t(channels);
        for (int c = 0; c < channels; ++c) sample[c] = scaled(sample[c], factor);
    }
}
