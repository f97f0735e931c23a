// Placing a note's frames on the speakers of the open mixer's layout (speaker_layout.h), as the
// engine mixes them (note_voices.h). Stereo follows SDL_mixer's own position law to the bit, so
// a stereo mix is what Mix_SetPosition makes of it: each side is attenuated by the angle on the
// far side of centre only, both by (255 - distance) / 255, in single precision and truncated,
// and past 180 degrees the two sides change places. A ring places every point of a frame at its
// angle by the ring's gains, all scaled by the distance as the stereo law scales it: a sound for
// a ring is held in frames of the output's width whose first samples carry its points (below),
// and placing turns each frame into the speakers' samples.
//
// Threads: placementFor on any thread once the layout is set; placeFrames on the mixer's thread,
// allocating nothing and taking no lock (the mixer's thread's rules: mixer_engine.h).
#pragma once

#include <cstdint>

#include "mixer/speaker_layout.h"

// Where a sound's points stand in a frame for a ring: a single point (a mono sound, or one of
// more channels mixed down to one) at kMonoPointSlot, heard at the channel's angle; a stereo
// sound's left and right at kStereoPointSlot and the one after, heard 30 degrees to either side
// of it. Every other sample of the frame is silent.
constexpr int kMonoPointSlot = 0;
constexpr int kStereoPointSlot = 1;
// How far to either side of its angle a stereo sound's channels are heard, in degrees.
constexpr int kStereoPointSpread = 30;

// The points of a ring's frame: the mono point, and a stereo sound's left and right.
constexpr int kPlacedPoints = 3;

// What placing one note's frames needs, fixed when it starts.
struct NotePlacement {
    int channels = 2;      // samples per frame
    bool identity = true;  // stereo straight ahead and near: every sample as it is
    bool swapped = false;  // stereo past 180 degrees: the sides change places
    float left = 1;        // stereo: the gain of each side, then the distance's
    float right = 1;
    float distance = 1;
    // A ring: the gain of each point on each output channel, 1 as 2^kRingGainBits.
    std::int32_t gains[kPlacedPoints][kMaxOutputChannels] = {};
};
// Ring gains are held in fixed point: the three products of a frame then sum within 32 bits.
constexpr int kRingGainBits = 14;

// The placement of a note at angle (degrees, any value) and distance (0 near to 255 far) on the
// open mixer's layout.
NotePlacement placementFor(short angle, unsigned char distance);

// Places count frames of samples (placement.channels each) in place.
void placeFrames(const NotePlacement& placement, std::int16_t* samples, int count);
