/*
 * Works in two steps: placementFor turns a note's angle and distance into gains once, in the
 * stereo or the ring form as the layout asks, and placeFrames then applies them to the samples in
 * place. The channel count kept in the placement picks the loop, so the samples must come in
 * frames of that width. Only the stereo form can be marked as needing no work.
 */
#include "mixer/speaker_placement.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace {

// SDL_mixer's stereo law: the side away from the angle falls from 255 to 0 over a quarter turn
// and comes back over the next, computed as it computes it, in single precision.
void stereoSides(int angle, int* left, int* right) {
    *left = 255;
    *right = 255;
    // Dividing by 89 reaches the end value on the quarter's last whole degree: left is 0 at 89,
    // and at 45 it is 255 - int(128.9) = 127.
    if (angle < 90) {
        *left = 255 - int(255.0f * (float(angle) / 89.0f));
    } else if (angle < 180) {
        *left = int(255.0f * (float(angle - 90) / 89.0f));
    } else if (angle < 270) {
        *right = 255 - int(255.0f * (float(angle - 180) / 89.0f));
    } else {
        *right = int(255.0f * (float(angle - 270) / 89.0f));
    }
}

NotePlacement stereoPlacement(short angle, unsigned char distance) {
    NotePlacement placement;
    // The sign is dropped before the modulo, so -90 is placed as 90.
    const int degrees = std::abs(int(angle)) % 360;
    placement.identity = degrees == 0 && distance == 0;
    int left = 255;
    int right = 255;
    stereoSides(degrees, &left, &right);
    placement.left = float(std::uint8_t(left)) / 255.0f;
    placement.right = float(std::uint8_t(right)) / 255.0f;
    placement.distance = float(255 - distance) / 255.0f;
    placement.swapped = degrees > 180;
    return placement;
}

NotePlacement ringPlacement(const SpeakerLayout& layout, short angle, unsigned char distance) {
    NotePlacement placement;
    placement.channels = layout.channels;
    // Even a near note straight ahead needs placing, since its frame holds points and not yet
    // speaker samples.
    placement.identity = false;
    const double scale = double(255 - distance) / 255 * (1 << kRingGainBits);
    const int offsets[kPlacedPoints] = {0, -kStereoPointSpread, kStereoPointSpread};
    for (int point = 0; point < kPlacedPoints; ++point) {
        const std::array<float, kMaxOutputChannels> gains =
            ringGains(layout, double(angle) + offsets[point]);
        for (int c = 0; c < kMaxOutputChannels; ++c)
            placement.gains[point][c] = std::int32_t(std::lround(gains[std::size_t(c)] * scale));
    }
    return placement;
}

void placeStereo(const NotePlacement& placement, std::int16_t* frame, int count) {
    for (int f = 0; f < count; ++f, frame += 2) {
        // Both sides are read first, because a swap needs the sample that the first write
        // replaces.
        const float left = float(frame[0]);
        const float right = float(frame[1]);
        // Each product in the order the mixer makes it: sample by side, then by distance.
        if (placement.swapped) {
            frame[0] = std::int16_t((right * placement.left) * placement.distance);
            frame[1] = std::int16_t((left * placement.right) * placement.distance);
        } else {
            frame[0] = std::int16_t((left * placement.left) * placement.distance);
            frame[1] = std::int16_t((right * placement.right) * placement.distance);
        }
    }
}

// Each frame's points, spread over the speakers, replace the frame; the width is fixed so that
// the compiler unrolls the speakers.
template <int width>
void placeRing(const NotePlacement& placement, std::int16_t* frame, int count) {
    for (int f = 0; f < count; ++f, frame += width) {
        // The points are copied out first, since they sit in slots the loop overwrites.
        const std::int32_t mono = frame[kMonoPointSlot];
        const std::int32_t left = frame[kStereoPointSlot];
        const std::int32_t right = frame[kStereoPointSlot + 1];
        for (int c = 0; c < width; ++c) {
            // With gains up to 16384, three full-scale products reach at most about 1.61e9, below
            // the 32-bit limit of 2.14e9.
            const std::int32_t sum = placement.gains[0][c] * mono + placement.gains[1][c] * left +
                                     placement.gains[2][c] * right;
            // Adding half a unit before the shift rounds to nearest: gain 8192 on sample 3 gives
            // 32768 >> 14 = 2.
            const std::int32_t value = (sum + (1 << (kRingGainBits - 1))) >> kRingGainBits;
            // Left and right points can share a speaker with gains that sum above 1, hence the
            // clamp.
            frame[c] = std::int16_t(value > 32767 ? 32767 : value < -32768 ? -32768 : value);
        }
    }
}

}  // namespace

NotePlacement placementFor(short angle, unsigned char distance) {
    const SpeakerLayout& layout = speakerLayout();
    return layout.isRing() ? ringPlacement(layout, angle, distance)
                           : stereoPlacement(angle, distance);
}

void placeFrames(const NotePlacement& placement, std::int16_t* samples, int count) {
    if (placement.identity) return;
    if (placement.channels == 2) placeStereo(placement, samples, count);
    if (placement.channels == 4) placeRing<4>(placement, samples, count);
    if (placement.channels == 6) placeRing<6>(placement, samples, count);
}
