#include "mixer/speaker_placement.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "mixer/mixer_settings.h"
#include "mixer/speaker_layout.h"

namespace {

constexpr int kPoints = 3;  // the mono point, and a stereo sound's left and right
// Gains are held in fixed point, 1 as 2^14: the three products of a frame then sum within 32 bits.
constexpr int kGainBits = 14;

// What the effect makes of one channel's frames: the gain of each point on each output channel.
// Written by placeChannel and read by the effect, both under the audio lock.
struct Placement {
    int channels = 0;      // samples per frame
    int silentFrames = 0;  // the silence still to come first, left alone
    std::int32_t gains[kPoints][kMaxOutputChannels] = {};
};

// One per mixer channel, so that placing never allocates.
std::array<Placement, kMixerChannels> placements;

// Each frame's points, spread over the speakers, replace the frame; the width is fixed so that
// the compiler unrolls the speakers.
template <int width>
void placeFrames(const Placement& placement, std::int16_t* frame, int frames) {
    for (int f = 0; f < frames; ++f, frame += width) {
        const std::int32_t mono = frame[kMonoPointSlot];
        const std::int32_t left = frame[kStereoPointSlot];
        const std::int32_t right = frame[kStereoPointSlot + 1];
        for (int c = 0; c < width; ++c) {
            const std::int32_t sum = placement.gains[0][c] * mono + placement.gains[1][c] * left +
                                     placement.gains[2][c] * right;
            const std::int32_t value = (sum + (1 << (kGainBits - 1))) >> kGainBits;
            frame[c] = std::int16_t(value > 32767 ? 32767 : value < -32768 ? -32768 : value);
        }
    }
}

// The ring's effect, on the mixer's thread (its rules: mixer_engine.h).
void placePoints(int channel, void* stream, int bytes, void*) {
    if (channel < 0 || channel >= int(placements.size())) return;
    Placement& placement = placements[std::size_t(channel)];
    if (placement.channels != 4 && placement.channels != 6) return;
    std::int16_t* frames = static_cast<std::int16_t*>(stream);
    int count = bytes / (2 * placement.channels);
    // A view's lead is silence in every slot: placed, it would stay silence.
    const int silent = std::min(placement.silentFrames, count);
    placement.silentFrames -= silent;
    frames += std::ptrdiff_t(silent) * placement.channels;
    count -= silent;
    if (placement.channels == 4) placeFrames<4>(placement, frames, count);
    if (placement.channels == 6) placeFrames<6>(placement, frames, count);
}

}  // namespace

bool placeChannel(int channel, short angle, unsigned char distance, int silentFrames) {
    const SpeakerLayout& layout = speakerLayout();
    if (!layout.isRing()) return Mix_SetPosition(channel, angle, distance) != 0;
    if (channel < 0 || channel >= int(placements.size())) {
        SDL_SetError("channel %d has no placement", channel);
        return false;
    }
    Placement& placement = placements[std::size_t(channel)];
    placement.channels = layout.channels;
    placement.silentFrames = silentFrames;
    const double scale = double(255 - distance) / 255 * (1 << kGainBits);
    const int offsets[kPoints] = {0, -kStereoPointSpread, kStereoPointSpread};
    for (int point = 0; point < kPoints; ++point) {
        const std::array<float, kMaxOutputChannels> gains =
            ringGains(layout, double(angle) + offsets[point]);
        for (int c = 0; c < kMaxOutputChannels; ++c)
            placement.gains[point][c] = std::int32_t(std::lround(gains[std::size_t(c)] * scale));
    }
    return Mix_RegisterEffect(channel, placePoints, nullptr, nullptr) != 0;
}
