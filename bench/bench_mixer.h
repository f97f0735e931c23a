// Opens audio and the mixer as the program opens them, for the benchmarks and the reference
// programs (which link SDL and SDL_mixer only, so this stays a header).
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <cstring>
#include <iostream>

#include "mixer/mixer_settings.h"

// With channels output channels (2, 4 or 6: the speaker layout's). False, after printing SDL's
// error on standard error, when either cannot be opened.
inline bool openBenchMixer(int channels = 2) {
    if (SDL_Init(SDL_INIT_AUDIO) == -1 ||
        Mix_OpenAudio(kDefaultMixerRate, kMixerFormat, channels, kMixerBufferFrames) == -1) {
        std::cerr << "cannot open audio: " << SDL_GetError() << std::endl;
        return false;
    }
    Mix_AllocateChannels(kMixerChannels);
    return true;
}

// The references' speakers: stereo, placed by Mix_SetPosition as the program places it, or the
// ring of "quad" or "5.1", on which every note is placed with the gains of the program's law by
// the least effect that can do it: each frame's first sample, times each speaker's gain.
struct BenchSpeakers {
    int channels = 2;
    float angles[6] = {};  // per output channel; negative for none
};

// Reads "stereo", "quad" or "5.1"; false for anything else.
inline bool benchSpeakers(const char* name, BenchSpeakers* speakers) {
    const float none = -1;
    const float quad[] = {315, 45, 225, 135};
    const float fiveOne[] = {330, 30, 0, none, 250, 110};
    if (std::strcmp(name, "stereo") == 0) {
        speakers->channels = 2;
    } else if (std::strcmp(name, "quad") == 0) {
        speakers->channels = 4;
        std::memcpy(speakers->angles, quad, sizeof quad);
    } else if (std::strcmp(name, "5.1") == 0) {
        speakers->channels = 6;
        std::memcpy(speakers->angles, fiveOne, sizeof fiveOne);
    } else {
        return false;
    }
    return true;
}

namespace bench_detail {

inline float (&ringGains())[kMixerChannels][6] {
    static float gains[kMixerChannels][6];
    return gains;
}
inline int& ringWidth() {
    static int width = 2;
    return width;
}

inline void placeOnRing(int channel, void* stream, int bytes, void*) {
    const float* gains = ringGains()[channel];
    const int width = ringWidth();
    Sint16* frame = static_cast<Sint16*>(stream);
    for (int f = bytes / 2 / width; f > 0; --f, frame += width) {
        const float mono = frame[0];
        for (int c = 0; c < width; ++c) frame[c] = Sint16(std::lrint(gains[c] * mono));
    }
}

}  // namespace bench_detail

// Places what channel plays at angle and distance, as the program would.
inline void benchPlace(const BenchSpeakers& speakers, int channel, short angle,
                       unsigned char distance) {
    if (speakers.channels == 2) {
        Mix_SetPosition(channel, angle, distance);
        return;
    }
    // The speakers either side of the angle, with the constant-power gains of the pair.
    int before = -1, after = -1;
    float back = 360, ahead = 360;
    for (int c = 0; c < speakers.channels; ++c) {
        if (speakers.angles[c] < 0) continue;
        const float b = std::fmod(angle - speakers.angles[c] + 720, 360.0f);
        const float a = std::fmod(speakers.angles[c] - angle + 720, 360.0f);
        if (b < back) back = b, before = c;
        if (a > 0 && a < ahead) ahead = a, after = c;
    }
    SDL_LockAudio();  // the mixer may be mixing the channel already
    float* gains = bench_detail::ringGains()[channel];
    const float radians = 3.14159265f / 180;
    const float first = std::sin(ahead * radians), second = std::sin(back * radians);
    const float scale = float(255 - distance) / 255 / std::sqrt(first * first + second * second);
    for (int c = 0; c < 6; ++c) gains[c] = 0;
    gains[before] = back == 0 ? float(255 - distance) / 255 : first * scale;
    if (after >= 0 && back != 0) gains[after] = second * scale;
    bench_detail::ringWidth() = speakers.channels;
    Mix_RegisterEffect(channel, bench_detail::placeOnRing, nullptr, nullptr);
    SDL_UnlockAudio();
}
