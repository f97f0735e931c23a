// The settings the mixer is opened with, by the program and alike by every test, fuzz target and
// benchmark that opens it. The rate is only the default, and the output channels follow the
// speaker layout (speaker_layout.h): code that needs the rate or channels of the opened mixer asks
// Mix_QuerySpec.
#pragma once

#include <SDL_audio.h>

#include <cstdint>

constexpr int kDefaultMixerRate = 22050;  // frames per second
constexpr int kMinMixerRate = 8000;       // the lowest and highest rate --rate accepts
constexpr int kMaxMixerRate = 192000;
constexpr Uint16 kMixerFormat = AUDIO_S16SYS;  // signed 16-bit samples, in the machine's order
constexpr int kMixerBufferFrames = 512;        // frames per mixed buffer
constexpr int kSoundsAtOnce = 16;              // notes that can ring at once; the next is refused
// The mixer's channels: enough that it never refuses a note the count of sounds lets ring. A
// channel takes one note per buffer, from the buffer's first frame to the end of the buffer its
// sound ends in, so short notes that never ring together still each hold a channel through their
// buffer. In one buffer the channels hold the notes still ringing on its first frame (at most
// kSoundsAtOnce) and the notes begun in it, at most kSoundsAtOnce on any one frame. Notes begin
// on whole milliseconds of the songs' common time, at least 8 frames apart even at the lowest
// rate, or, late, on a buffer's first frame; a buffer's starts fall within its frames. Each idle
// channel costs the mixer a look per buffer, so it has no more than that.
constexpr int kStartFramesInABuffer = kMixerBufferFrames / (kMinMixerRate / 1000) + 2;
constexpr int kMixerChannels = kSoundsAtOnce * (kStartFramesInABuffer + 1);

// How far ahead of the mix a note is scheduled: every start aims at its song's logical time plus
// this, so it reaches the mixer's queue (scheduled_starts.h) before the buffer that holds its
// first frame is mixed. A player wakes when the stream has mixed up to its logical time, at most a
// buffer before the mixer takes the next one; two buffers leave a whole buffer (23 ms at
// 22050 Hz) for waking late.
constexpr int kStartLatencyBuffers = 2;
constexpr int kStartLatencyFrames = kStartLatencyBuffers * kMixerBufferFrames;

// The length in time of one mixed buffer at rate frames per second, in microseconds (23,219 at
// the default rate): the shortest time in which anything new can be heard.
constexpr std::uint32_t mixerBufferMicros(int rate) {
    return std::uint32_t(std::uint64_t(kMixerBufferFrames) * 1000000 / std::uint64_t(rate));
}

// The output channels the mixer is opened with: those of the speaker layout, 2 by default.
int mixerOutputChannels();

// The rate of the open mixer, as Mix_QuerySpec reports it; kDefaultMixerRate while none is open.
int openedMixerRate();

// The format sounds are decoded for: the open mixer's, as Mix_QuerySpec reports it, or, while none
// is open, the one planned with planMixerFormat (a check reads a scene without any device). False
// when there is neither. Main thread, or the one thread that loads a scene.
bool mixerFormat(int* rate, Uint16* format, int* channels);
// Plans the format of a mixer that is not opened: the rate and channels sounds are decoded for.
void planMixerFormat(int rate, int channels);
