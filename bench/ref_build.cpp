// The reference of bench/reload.py: what reading and building a scene costs by itself, with its
// sounds already decoded, and what decoding one sound file costs. It opens the mixer as the
// program does, builds the scene once (decoding every file into the bank), and then times, over
// several runs, reading, cleaning and building the scene again from the bank as start-up reads it
// (diagnostics collected), and decoding the one file. Prints "build <ms>" and "decode <ms>",
// each a median.
//
// With --on-signal it is timed as the program's reload is, from outside: after "ready" it reads
// and builds the scene again at each SIGUSR1 and then prints "built", so the signal's and the
// line's trip between the processes count alike on both sides; it ends at the end of its input.
//
//   ref_build PLAYLIST SOUND RUNS
//   ref_build --on-signal PLAYLIST
#include <SDL.h>
#include <SDL_mixer.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "decode/sample_conversion.h"
#include "decode/sound_paths.h"
#include "mixer/mixer_settings.h"
#include "mixer/sample_chunk.h"
#include "patterns/song.h"
#include "playlist/song_statements.h"
#include "text/diagnostics.h"
#include "text/source_text.h"

namespace {

using Clock = std::chrono::steady_clock;

bool build(const std::string& path, std::list<Song*>* songs) {
    std::string text;
    if (!loadFile(path, &text)) return false;
    cleanPlaylistText(&text);
    DiagnosticLog log;
    DiagnosticScope scope(&log);
    return analyzeFileString(&text, songs);
}

void clear(std::list<Song*>* songs) {
    for (Song* song : *songs) delete song;
    songs->clear();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Builds the scene at path again at each SIGUSR1, printing "built", until standard input ends.
int buildOnSignal(const std::string& path) {
    sigset_t reload;
    sigemptyset(&reload);
    sigaddset(&reload, SIGUSR1);
    const int signals = signalfd(-1, &reload, SFD_CLOEXEC);
    if (signals == -1) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        pollfd fds[2] = {{signals, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) {
            char byte[256];
            if (read(STDIN_FILENO, byte, sizeof byte) <= 0) break;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            signalfd_siginfo info;
            if (read(signals, &info, sizeof info) != sizeof info) continue;
            std::list<Song*> songs;
            const bool built = build(path, &songs);
            // Said before the songs are freed, as the program says its reload before it frees
            // the versions it let go.
            std::printf(built ? "built\n" : "not built\n");
            std::fflush(stdout);
            clear(&songs);
        }
    }
    close(signals);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool onSignal = argc == 3 && std::string(argv[1]) == "--on-signal";
    if (argc != 4 && !onSignal) {
        std::fprintf(stderr, "usage: ref_build PLAYLIST SOUND RUNS | --on-signal PLAYLIST\n");
        return 2;
    }
    if (onSignal) {
        // Blocked before SDL starts a thread, so that every thread leaves it to the signalfd.
        sigset_t reload;
        sigemptyset(&reload);
        sigaddset(&reload, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &reload, nullptr);
    }
    const std::string path = argv[onSignal ? 2 : 1];
    const std::string sound = onSignal ? "" : argv[2];
    const int runs = onSignal ? 0 : std::max(1, std::atoi(argv[3]));
    if (SDL_Init(SDL_INIT_AUDIO) == -1 ||
        Mix_OpenAudio(kDefaultMixerRate, kMixerFormat, mixerOutputChannels(), kMixerBufferFrames) ==
            -1) {
        std::fprintf(stderr, "ref_build: %s\n", SDL_GetError());
        return 1;
    }
    Mix_AllocateChannels(kMixerChannels);
    setSoundFolder(playlistFolder(path));
    std::list<Song*> decoded;  // holds the bank's samples while the scene is built again
    if (!build(path, &decoded)) {
        std::fprintf(stderr, "ref_build: the scene does not build\n");
        return 1;
    }
    if (onSignal) {
        const int status = buildOnSignal(path);
        clear(&decoded);
        Mix_CloseAudio();
        SDL_Quit();
        return status;
    }
    std::vector<double> builds, decodes;
    for (int run = 0; run < runs; ++run) {
        std::list<Song*> songs;
        const Clock::time_point start = Clock::now();
        const bool built = build(path, &songs);
        builds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        clear(&songs);
        if (!built) return 1;

        std::vector<std::int16_t> samples;
        std::string reason;
        const Clock::time_point begin = Clock::now();
        if (!loadSoundSamples(soundFilePath(sound),
                              MixerFormat{kDefaultMixerRate, mixerOutputChannels()}, &samples,
                              &reason)) {
            std::fprintf(stderr, "ref_build: %s\n", reason.c_str());
            return 1;
        }
        decodes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    }
    clear(&decoded);
    Mix_CloseAudio();
    SDL_Quit();
    std::printf("build %.3f\ndecode %.3f\n", median(builds), median(decodes));
    return 0;
}
