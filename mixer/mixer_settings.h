// The settings the mixer is opened with, by the program and alike by every test, fuzz target and
// benchmark that opens it. The rate is only the default, and the output channels follow the
// speaker layout (speaker_layout.h): code that needs the rate or channels of the opened mixer asks
// Mix_QuerySpec.
#pragma once

#include <SDL_audio.h>

#include <cstdint>

constexpr int kDefaultMixerRate = 22050;       // frames per second
constexpr Uint16 kMixerFormat = AUDIO_S16SYS;  // signed 16-bit samples, in the machine's order
constexpr int kMixerBufferFrames = 512;        // frames per mixed buffer
constexpr int kMixerChannels = 16;             // samples that can sound at once

// The length in time of one mixed buffer at rate frames per second, in microseconds (23,219 at
// the default rate): the shortest time in which anything new can be heard.
constexpr std::uint32_t mixerBufferMicros(int rate) {
    return std::uint32_t(std::uint64_t(kMixerBufferFrames) * 1000000 / std::uint64_t(rate));
}

// The output channels the mixer is opened with: those of the speaker layout, 2 by default.
int mixerOutputChannels();

// The rate of the open mixer, as Mix_QuerySpec reports it; kDefaultMixerRate while none is open.
int openedMixerRate();
