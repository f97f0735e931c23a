// The settings the mixer is opened with, by the program and alike by every test, fuzz target and
// benchmark that opens it. The rate is only the default: code that needs the rate of the opened
// mixer asks Mix_QuerySpec.
#pragma once

#include <SDL_audio.h>

#include <cstdint>

constexpr int kDefaultMixerRate = 22050;       // frames per second
constexpr Uint16 kMixerFormat = AUDIO_S16SYS;  // signed 16-bit samples, in the machine's order
constexpr int kMixerOutputChannels = 2;        // stereo
constexpr int kMixerBufferFrames = 512;        // frames per mixed buffer
constexpr int kSoundsAtOnce = 16;              // notes that can ring at once; the next is refused
// The mixer's channels, enough that the mixer never refuses a note the count of sounds lets ring.
// A channel takes one note per buffer, from the buffer's first frame to the end of the buffer its
// sound ends in, so short notes that never ring together still each hold a channel for their
// buffer. In one buffer the channels hold the notes ringing on its first frame (at most
// kSoundsAtOnce) and the notes begun in it: on at most a buffer and one frames (the lead silence,
// chunk_views.h, and the frame after it), at most kSoundsAtOnce on each. An idle channel costs the
// mixer one look per buffer.
constexpr int kMixerChannels = kSoundsAtOnce * (kMixerBufferFrames + 2);

// The length in time of one mixed buffer at rate frames per second, in microseconds (23,219 at
// the default rate): the shortest time in which anything new can be heard.
constexpr std::uint32_t mixerBufferMicros(int rate) {
    return std::uint32_t(std::uint64_t(kMixerBufferFrames) * 1000000 / std::uint64_t(rate));
}

// The rate of the open mixer, as Mix_QuerySpec reports it; kDefaultMixerRate while none is open.
int openedMixerRate();
