/*
 * Opens SDL's audio and SDL_mixer on it, handing each failure back as a line of text. The ways to
 * open differ only in the environment set beforehand and in whether standard error is silenced;
 * they all end in one open and one check of the channels obtained. Mixer channels are allocated
 * only once that has succeeded. Counting and halting cover two kinds of playing sound, the
 * program's own voices and SDL_mixer's channels.
 */
#include "mixer/audio_device.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "mixer/mixer_settings.h"
#include "mixer/note_voices.h"
#include "mixer/sdl_library.h"
#include "mixer/silent_output.h"
#include "mixer/speaker_layout.h"

namespace {

// A device may open fewer channels than a ring asked for; the mix would then be meant for
// speakers that are not there. Stereo takes what it always took.
bool openedAllSpeakers(std::string* failure) {
    if (!speakerLayout().isRing()) return true;
    int channels = 0;
    // Asks what the device really got, which may differ from what Mix_OpenAudio was asked for.
    Mix_QuerySpec(nullptr, nullptr, &channels);
    if (channels == mixerOutputChannels()) return true;
    *failure = "Unable to open audio! : the device opened " + std::to_string(channels) +
               " channels, not " + std::to_string(mixerOutputChannels());
    // The device did open, so it is closed before failure is reported; SDL itself stays
    // initialised until closeAudioDevice.
    Mix_CloseAudio();
    return false;
}

bool openMixer(int rate, std::string* failure) {
    if (SDL_Init(SDL_INIT_AUDIO) == -1) {
        *failure = std::string("SDL initialization error : ") + SDL_GetError();
        return false;
    }
    if (Mix_OpenAudio(rate, kMixerFormat, mixerOutputChannels(), kMixerBufferFrames) == -1) {
        *failure = std::string("Unable to open audio! : ") + SDL_GetError();
        return false;
    }
    return openedAllSpeakers(failure);
}

// A render and the silent output (silent_output.h) open SDL's disk driver into /dev/null. Its
// warning that it writes a file would only mislead, so standard error is silenced while it opens.
bool openMixerQuietly(int rate, std::string* failure) {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // The copy in saved is the only way back, so standard error is replaced only when that copy
    // exists. If a step fails, the mixer still opens, with the warning showing.
    const bool silenced = saved >= 0 && null >= 0 && dup2(null, STDERR_FILENO) >= 0;
    const bool opened = openMixer(rate, failure);
    std::fflush(stderr);
    if (silenced) dup2(saved, STDERR_FILENO);
    if (null >= 0) close(null);
    if (saved >= 0) close(saved);
    return opened;
}

bool openMixerForRender(int rate, std::string* failure) {
    // SDL reads these as its audio starts, so they are set before SDL_Init; the 1 overrides values
    // already in the environment.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    return openMixerQuietly(rate, failure);
}

std::string versionText(const SDL_version& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.patch);
}

}  // namespace

bool openAudioDevice(int rate, AudioOutput output, std::string* failure) {
    // A render is tested first, so chooseSilentOutput is not called for one.
    const bool opened = output == AudioOutput::kRender ? openMixerForRender(rate, failure)
                        : chooseSilentOutput(rate)     ? openMixerQuietly(rate, failure)
                                                       : openMixer(rate, failure);
    if (opened) Mix_AllocateChannels(kMixerChannels);
    return opened;
}

int playingChannels() {
    // Held over both counts, so the mixer's thread cannot end a voice between them.
    AudioLock lock;
    return mixerVoices().sounding() + Mix_Playing(-1);
}

void releaseChannels() {
    {
        AudioLock lock;
        mixerVoices().halt(nullptr);
    }
    if (Mix_Playing(-1) > 0) Mix_HaltChannel(-1);
    Mix_AllocateChannels(0);
}

void closeAudioDevice() {
    Mix_CloseAudio();
    SDL_Quit();
}

std::string audioLibraryVersions() {
    SDL_version sdlBuilt;
    SDL_VERSION(&sdlBuilt);
    SDL_version mixerBuilt;
    MIX_VERSION(&mixerBuilt);
    // The macros give the versions of the headers compiled against, Mix_Linked_Version that of the
    // library loaded, so the two lines can differ.
    return "built with SDL " + versionText(sdlBuilt) + " and SDL_mixer " + versionText(mixerBuilt) +
           "\nrunning with " + describeSdlLibrary(linkedSdlLibrary()) + " and SDL_mixer " +
           versionText(*Mix_Linked_Version()) + "\n";
}

AudioLock::AudioLock() { SDL_LockAudio(); }

AudioLock::~AudioLock() { SDL_UnlockAudio(); }
