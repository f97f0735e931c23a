// The least a program must do to play what the "playing" input asks for: the mixer opened as the
// program opens it, the four samples decoded once, and one thread per song that starts the
// samples in turn on the first free channel at the song's position, waiting the rest after each
// against a running deadline (so it keeps the same rate as the program's rests). Prints "ready"
// once playing, and stops when standard input says "q" or ends.
//
// With --speakers quad or 5.1 the mixer opens with the ring's channels and every note is placed
// on it with the program's gains (bench_mixer.h).
//
//   ref_player [--speakers LAYOUT] SONGS REST_MS FILE...
#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_thread.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "bench/bench_mixer.h"

namespace {

std::atomic<bool> stopping{false};
std::vector<Mix_Chunk*> chunks;
std::uint32_t restMs = 0;
BenchSpeakers speakers;

struct Player {
    short angle;
};

int play(void* data) {
    const Player* player = static_cast<const Player*>(data);
    std::uint32_t deadline = SDL_GetTicks();
    while (!stopping) {
        for (Mix_Chunk* chunk : chunks) {
            const int channel = Mix_PlayChannelTimed(-1, chunk, 0, -1);
            if (channel != -1) benchPlace(speakers, channel, player->angle, 50);
            deadline += restMs;
            const std::uint32_t now = SDL_GetTicks();
            if (deadline > now) SDL_Delay(deadline - now);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--speakers") {
        if (!benchSpeakers(argv[2], &speakers)) return 2;
        argv[2] = argv[0];
        argc -= 2;
        argv += 2;
    }
    if (argc < 4) {
        std::cerr << "usage: ref_player [--speakers LAYOUT] SONGS REST_MS FILE..." << std::endl;
        return 2;
    }
    const int songs = std::atoi(argv[1]);
    restMs = static_cast<std::uint32_t>(std::atoi(argv[2]));
    if (!openBenchMixer(speakers.channels)) return 1;
    for (int i = 3; i < argc; ++i) {
        Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromFile(argv[i], "rb"), 1);
        if (chunk == nullptr) {
            std::cerr << argv[i] << ": " << SDL_GetError() << std::endl;
            return 1;
        }
        chunks.push_back(chunk);
    }

    std::vector<Player> players(static_cast<std::size_t>(songs));
    std::vector<SDL_Thread*> threads;
    for (int s = 0; s < songs; ++s) {
        players[static_cast<std::size_t>(s)].angle = static_cast<short>(s * 45);
        threads.push_back(SDL_CreateThread(play, &players[static_cast<std::size_t>(s)]));
    }
    std::cout << "ready" << std::endl;

    std::string word;
    while (std::cin >> word && word != "q") {
    }
    stopping = true;
    for (SDL_Thread* thread : threads) SDL_WaitThread(thread, nullptr);
    Mix_HaltChannel(-1);
    for (Mix_Chunk* chunk : chunks) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_Quit();
    return 0;
}
