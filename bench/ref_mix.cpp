// The least a program must do to render what the "playing" input asks for: the mixer opened as the
// program opens it on SDL's disk driver into /dev/null with no delay (the script sets the
// driver), the four samples decoded once, and at the start of every buffer, from the mixer's own
// thread, each song's next sample started on a free channel at the song's position once the
// stream has reached its time; then the mix of seconds of stream as fast as it can. No players,
// no trees, no writing. Prints the wall time it took.
//
// With --speakers quad or 5.1 the mixer opens with the ring's channels and every note is placed
// on it with the program's gains (bench_mixer.h).
//
//   ref_mix [--speakers LAYOUT] SONGS REST_MS SECONDS FILE...
#include <SDL.h>
#include <SDL_mixer.h>
#include <sys/prctl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "bench/bench_mixer.h"

namespace {

std::vector<Mix_Chunk*> chunks;
std::uint64_t restFrames = 0;
std::uint64_t framesMixed = 0;
std::uint64_t framesWanted = 0;
std::atomic<bool> done{false};
BenchSpeakers speakers;

struct Song {
    short angle;
    std::uint64_t nextFrame;
    std::size_t nextChunk;
};
std::vector<Song> songs;

void startDue(void*, Uint8*, int length) {
    if (framesMixed == 0) prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    for (Song& song : songs) {
        while (song.nextFrame <= framesMixed) {
            const int channel = Mix_PlayChannelTimed(-1, chunks[song.nextChunk], 0, -1);
            if (channel != -1) benchPlace(speakers, channel, song.angle, 50);
            song.nextChunk = (song.nextChunk + 1) % chunks.size();
            song.nextFrame += restFrames;
        }
    }
    framesMixed += std::uint64_t(length) / 2 / std::uint64_t(speakers.channels);
    if (framesMixed >= framesWanted) done = true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--speakers") {
        if (!benchSpeakers(argv[2], &speakers)) return 2;
        argv[2] = argv[0];
        argc -= 2;
        argv += 2;
    }
    if (argc < 5) {
        std::cerr << "usage: ref_mix [--speakers LAYOUT] SONGS REST_MS SECONDS FILE..."
                  << std::endl;
        return 2;
    }
    const int songCount = std::atoi(argv[1]);
    restFrames = std::uint64_t(std::atoi(argv[2])) * kDefaultMixerRate / 1000;
    framesWanted = std::uint64_t(std::atoi(argv[3])) * kDefaultMixerRate;
    if (!openBenchMixer(speakers.channels)) return 1;
    for (int i = 4; i < argc; ++i) {
        Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromFile(argv[i], "rb"), 1);
        if (chunk == nullptr) {
            std::cerr << argv[i] << ": " << SDL_GetError() << std::endl;
            return 1;
        }
        chunks.push_back(chunk);
    }
    for (int s = 0; s < songCount; ++s) songs.push_back(Song{short(s * 45), 0, 0});

    const auto start = std::chrono::steady_clock::now();
    Mix_HookMusic(startDue, nullptr);
    while (!done) SDL_Delay(1);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Mix_HookMusic(nullptr, nullptr);
    std::cout << "mixed " << argv[3] << " s in " << seconds << " s" << std::endl;

    Mix_HaltChannel(-1);
    for (Mix_Chunk* chunk : chunks) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_Quit();
    return 0;
}
