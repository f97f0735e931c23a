// The settings the mixer is opened with. The rate is only the default: code that needs the rate
// of the opened mixer asks Mix_QuerySpec.
#pragma once

#include <SDL_audio.h>

#include <cstdint>

constexpr int kDefaultMixerRate = 22050;
constexpr Uint16 kMixerFormat = AUDIO_S16SYS;
constexpr int kMixerOutputChannels = 2;
constexpr int kMixerBufferFrames = 512;
constexpr int kMixerChannels = 16;

// How long one mixer buffer lasts at rate, in microseconds.
constexpr std::uint64_t mixerBufferMicros(int rate) {
    return static_cast<std::uint64_t>(kMixerBufferFrames) * 1000000u / static_cast<unsigned>(rate);
}
