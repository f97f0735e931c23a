// The least memory a program needs to hold the "memory" input's sounds: the mixer opened as the
// program opens it and every file decoded once through the mixer, which converts it to the
// device's format. Prints "ready" once all are decoded, and ends when standard input says "q" or
// ends.
//
//   ref_decode FILE...
#include <SDL.h>
#include <SDL_mixer.h>

#include <iostream>
#include <string>
#include <vector>

#include "bench/bench_mixer.h"

int main(int argc, char** argv) {
    if (!openBenchMixer()) return 1;
    std::vector<Mix_Chunk*> chunks;
    for (int i = 1; i < argc; ++i) {
        Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromFile(argv[i], "rb"), 1);
        if (chunk == nullptr) {
            std::cerr << argv[i] << ": " << SDL_GetError() << std::endl;
            return 1;
        }
        chunks.push_back(chunk);
    }
    std::cout << "ready" << std::endl;

    std::string word;
    while (std::cin >> word && word != "q") {
    }
    for (Mix_Chunk* chunk : chunks) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_Quit();
    return 0;
}
