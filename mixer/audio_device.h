// Opening and closing the audio device and the mixer on it, for live play and for a render,
// with every setting of mixer_settings.h and the channels of the speaker layout; the channels it
// plays notes on, and the lock that holds the mixer's thread between two buffers. The one place
// that opens SDL's audio, so that the driver makes no call of SDL's audio or of SDL_mixer.
//
// Threads: the main thread, but for AudioLock, which any thread but the mixer's may take.
#pragma once

#include <string>

// How the device mixes: to the sound card, or (a render) through SDL's disk driver into
// /dev/null with no delay between buffers, so that the mixer mixes as fast as it can and no
// device is touched.
enum class AudioOutput { kDevice, kRender };

// Initialises SDL's audio, opens the mixer at rate on the speaker layout's channels and
// allocates its channels. False with the line that says why in *failure ("Unable to open
// audio! : " and SDL's reason, or the channels a ring did not get).
bool openAudioDevice(int rate, AudioOutput output, std::string* failure);

// The mixer's channels playing at the moment.
int playingChannels();

// Halts every channel and releases them.
void releaseChannels();

// Closes the mixer, if open, and shuts SDL down.
void closeAudioDevice();

// The versions of SDL and SDL_mixer the program was built with and runs with, as
// "built with SDL 1.2.15 and SDL_mixer 1.2.12\nrunning with SDL 1.2.15 and SDL_mixer 1.2.12\n".
std::string audioLibraryVersions();

// Holds the mixer's thread between two buffers while it lives (SDL's audio lock, which nests):
// what is done under it takes effect from one buffer on, all together.
class AudioLock {
public:
    AudioLock();
    ~AudioLock();
    AudioLock(const AudioLock&) = delete;
    AudioLock& operator=(const AudioLock&) = delete;
};
