// The speakers the mix is made for: stereo (the default, placed by SDL_mixer's own position
// law), or a ring of 4 or 6 speakers around the listener, on which every note is placed by
// pairwise constant-power panning between the two speakers either side of its angle (vector base
// amplitude panning in two dimensions): a note at a speaker's angle comes from that speaker
// alone, and the summed power of the speakers is the same at every angle.
//
// Angles are degrees clockwise from straight ahead (90 right, 180 behind, 270 left), as a song's
// angle. Output channels are in the order SDL and SDL_mixer 1.2 open 4 and 6 channels in, which
// is also the WAV order: front left, front right, rear left, rear right for 4; front left, front
// right, centre, low frequencies, rear left, rear right for 6.
//
// Threads: the layout is set on the main thread before the mixer opens and only read after.
#pragma once

#include <array>
#include <string>

// The most output channels a layout has.
constexpr int kMaxOutputChannels = 6;
// The angle of an output channel that is no speaker of the ring (the low-frequency channel).
constexpr int kNoSpeakerAngle = -1;

struct SpeakerLayout {
    std::string name;  // "stereo", "quad", "5.1", or a ring's angles as "0,90,180,270"
    int channels = 2;  // output channels
    // Per output channel: its speaker's angle, or kNoSpeakerAngle. Unused for stereo.
    std::array<int, kMaxOutputChannels> angles{};

    bool isRing() const { return channels > 2; }
};

// The default layout: two channels, SDL_mixer's position law.
SpeakerLayout stereoLayout();

// Reads "stereo", "quad", "5.1", or 4 or 6 whole angles from 0 to 359 separated by commas (the
// speakers in output-channel order). False, with what was expected in *expected, for anything
// else, and for a ring with two speakers on one angle or a gap of 180 degrees or more between
// neighbours, which leaves directions that no pair of speakers can place.
bool parseSpeakerLayout(const std::string& text, SpeakerLayout* layout, std::string* expected);

// The gain of every output channel (0 to 1, power summing to 1) for a point at angle degrees
// (any value, taken modulo 360) on a ring layout: at most two are not 0, those of the neighbours
// either side of the angle. Allocates nothing.
std::array<float, kMaxOutputChannels> ringGains(const SpeakerLayout& layout, double angle);

// The layout the mixer is opened with: set before Mix_OpenAudio, stereo until then.
void setSpeakerLayout(const SpeakerLayout& layout);
const SpeakerLayout& speakerLayout();

// The layout in words for messages, as "quad: 4 channels at 315, 45, 225, 135 degrees".
std::string describeSpeakerLayout(const SpeakerLayout& layout);
