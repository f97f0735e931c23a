#include "mixer/song_levels.h"

#include <SDL_mixer.h>

#include <array>
#include <atomic>
#include <cmath>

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

std::array<SongLevel, kSteeredSongs> songs;
int soloedSongs = 0;
std::atomic<bool> enabled{false};

std::array<int, kMixerChannels> channelSong;  // the song of each channel's note
// Whether the channel's note carries the level effect: a note of a song at unity goes without it
// (it costs nothing then) until its song is steered while it rings.
std::array<bool, kMixerChannels> channelLevelled;
std::int64_t bufferStart = 0;
int outputChannels = 2;

bool known(int song) { return song >= 0 && song < kSteeredSongs; }

bool sounds(const SongLevel& level) { return !level.muted && (soloedSongs == 0 || level.soloed); }

// After a change of mute or solo: every song whose sounding changes moves to it over the ramp, and
// its notes start, or stop starting, from frame on.
void settleSounding(std::int64_t frame, std::int64_t rampFrames) {
    for (SongLevel& level : songs) {
        const double wanted = sounds(level) ? 1 : 0;
        if (wanted != level.sounding.target()) level.sounding.moveTo(frame, wanted, rampFrames);
        const bool starts = sounds(level) && !level.stopped;
        if (starts == level.starts) continue;
        level.startedBefore = frame > level.changeFrame ? level.starts : level.startedBefore;
        level.starts = starts;
        level.changeFrame = frame;
    }
}

Sint16 scaled(Sint16 sample, double factor) {
    const double value = std::floor(double(sample) * factor + 0.5);
    if (value > 32767) return 32767;
    if (value < -32768) return -32768;
    return Sint16(value);
}

// Mixer's thread: the note's samples, from the buffer's first frame, times its song's level.
void levelNote(int channel, void* stream, int bytes, void*) {
    if (channel < 0 || channel >= kMixerChannels) return;
    const SongLevel& level = songs[std::size_t(channelSong[std::size_t(channel)])];
    double gain = 1;
    double sounding = 1;
    if (level.gain.steadyFrom(bufferStart, &gain) &&
        level.sounding.steadyFrom(bufferStart, &sounding) && gain * sounding == 1) {
        return;
    }
    Sint16* samples = static_cast<Sint16*>(stream);
    const int frames = bytes / int(sizeof(Sint16)) / outputChannels;
    for (int i = 0; i < frames; ++i) {
        const std::int64_t frame = bufferStart + i;
        const double factor = level.gain.at(frame) * level.sounding.at(frame);
        Sint16* sample = samples + std::size_t(i) * std::size_t(outputChannels);
        for (int c = 0; c < outputChannels; ++c) sample[c] = scaled(sample[c], factor);
    }
}

}  // namespace

void enableSongLevels(bool on) {
    int channels = 0;
    if (Mix_QuerySpec(nullptr, nullptr, &channels) != 0) outputChannels = channels;
    channelSong.fill(-1);
    channelLevelled.fill(false);
    enabled = on;
}

bool songLevelsEnabled() { return enabled.load(); }

void resetSongLevels() {
    channelSong.fill(-1);
    channelLevelled.fill(false);
    songs.fill(SongLevel());
    soloedSongs = 0;
}

namespace {

bool atUnity(const SongLevel& level, std::int64_t frame) {
    double gain = 0;
    double sounding = 0;
    return level.gain.steadyFrom(frame, &gain) && level.sounding.steadyFrom(frame, &sounding) &&
           gain * sounding == 1;
}

bool addEffect(int channel) {
    channelLevelled[std::size_t(channel)] = true;
    return Mix_RegisterEffect(channel, levelNote, nullptr, nullptr) != 0;
}

// The notes ringing of the songs steered from frame on take the effect they went without.
void levelRingingNotes(int song) {
    for (int channel = 0; channel < kMixerChannels; ++channel) {
        const std::size_t c = std::size_t(channel);
        if (channelLevelled[c] || channelSong[c] < 0) continue;
        if (song >= 0 && channelSong[c] != song) continue;
        if (Mix_Playing(channel) == 0) {
            channelSong[c] = -1;
            continue;
        }
        addEffect(channel);
    }
}

}  // namespace

void steerSong(const MixCommand& command, std::int64_t frame) {
    if (!known(command.song)) return;
    SongLevel& level = songs[std::size_t(command.song)];
    switch (command.kind) {
        case MixCommandKind::kSongGain:
            level.gain.moveTo(frame, command.factor, command.rampFrames);
            // A song held at unity (a fader at rest sends its level over and over) leaves its
            // ringing notes as they are, and costs no look at every channel.
            if (!atUnity(level, frame)) levelRingingNotes(command.song);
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
    // A solo changes the others' sounding too.
    const bool solo =
        command.kind == MixCommandKind::kSongSolo || command.kind == MixCommandKind::kSongUnsolo;
    if (solo) {
        levelRingingNotes(-1);
    } else if (!atUnity(level, frame)) {
        levelRingingNotes(command.song);
    }
}

void beginSongLevelsBuffer(std::int64_t frame) { bufferStart = frame; }

bool songStartsNotes(int song, std::int64_t frame) {
    if (!known(song)) return true;
    const SongLevel& level = songs[std::size_t(song)];
    return frame >= level.changeFrame ? level.starts : level.startedBefore;
}

bool levelChannel(int channel, int song) {
    if (channel < 0 || channel >= kMixerChannels) return true;
    const std::size_t c = std::size_t(channel);
    channelSong[c] = known(song) ? song : -1;
    channelLevelled[c] = false;
    if (!known(song) || atUnity(songs[std::size_t(song)], bufferStart)) return true;
    return addEffect(channel);
}
