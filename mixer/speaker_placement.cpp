#include "mixer/speaker_placement.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "mixer/mixer_settings.h"
#include "mixer/speaker_layout.h"

namespace {

constexpr int kPoints = 3;  // the mono point, and a stereo sound's left and right

// What the effect makes of one channel's frames: the gain of every point on every output
// channel. Written by placeChannel and read by the effect, both under the audio lock.
struct Placement {
    int channels = 0;  // samples per frame
    float gains[kPoints][kMaxOutputChannels] = {};
};

// One per mixer channel, so that placing never allocates.
std::array<Placement, kMixerChannels> placements;

std::int16_t toSample(float value) {
    const float rounded = std::nearbyint(value);
    if (rounded > 32767.0f) return 32767;
    if (rounded < -32768.0f) return -32768;
    return std::int16_t(rounded);
}

// The ring's effect: each frame's points, spread over its speakers, replace the frame.
void placePoints(int channel, void* stream, int bytes, void*) {
    if (channel < 0 || channel >= int(placements.size())) return;
    const Placement& placement = placements[std::size_t(channel)];
    const int width = placement.channels;
    if (width < kPoints) return;
    std::int16_t* frame = static_cast<std::int16_t*>(stream);
    const int frames = bytes / int(sizeof(std::int16_t)) / width;
    for (int f = 0; f < frames; ++f, frame += width) {
        const float mono = frame[kMonoPointSlot];
        const float left = frame[kStereoPointSlot];
        const float right = frame[kStereoPointSlot + 1];
        for (int c = 0; c < width; ++c) {
            frame[c] = toSample(placement.gains[0][c] * mono + placement.gains[1][c] * left +
                                placement.gains[2][c] * right);
        }
    }
}

}  // namespace

bool placeChannel(int channel, short angle, unsigned char distance) {
    const SpeakerLayout& layout = speakerLayout();
    if (!layout.isRing()) return Mix_SetPosition(channel, angle, distance) != 0;
    if (channel < 0 || channel >= int(placements.size())) {
        SDL_SetError("channel %d has no placement", channel);
        return false;
    }
    Placement& placement = placements[std::size_t(channel)];
    placement.channels = layout.channels;
    const float scale = float(255 - distance) / 255.0f;
    const int offsets[kPoints] = {0, -kStereoPointSpread, kStereoPointSpread};
    for (int point = 0; point < kPoints; ++point) {
        const std::array<float, kMaxOutputChannels> gains =
            ringGains(layout, double(angle) + offsets[point]);
        for (int c = 0; c < kMaxOutputChannels; ++c)
            placement.gains[point][c] = gains[std::size_t(c)] * scale;
    }
    return Mix_RegisterEffect(channel, placePoints, nullptr, nullptr) != 0;
}
