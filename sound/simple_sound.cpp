#include "sound/simple_sound.h"

#include <SDL.h>

#include <iostream>

#include "sound/chunk_bank.h"

SimpleSound::SimpleSound()
    : frequency(22050),
      format(0x8010),
      channels(2),
      chunkSize(512),
      chunk(nullptr),
      angle(0),
      distance(100),
      ownsChunk(true) {}

SimpleSound::~SimpleSound() {
    if (chunk == nullptr || !ownsChunk) return;
    chunkbank.forgetChunk(chunk, &fileName);
    Mix_FreeChunk(chunk);
}

bool SimpleSound::load(std::string* name) {
    Mix_Chunk* found = chunkbank.getChunk(name);
    if (found != nullptr) {
        chunk = found;
        ownsChunk = false;
    } else {
        // Mix_LoadWAV_RW is not handed a missing handle: the error SDL_RWFromFile left is the
        // one worth reporting.
        SDL_RWops* handle = SDL_RWFromFile(name->c_str(), "rb");
        Mix_Chunk* decoded = handle != nullptr ? Mix_LoadWAV_RW(handle, 1) : nullptr;
        if (decoded == nullptr) {
            std::cout << " : Unable to Open Audio File : \"" << *name << "\" : " << SDL_GetError()
                      << std::endl;
            return false;
        }
        chunk = decoded;
        ownsChunk = true;
        chunkbank.assignChunk(chunk, name);
    }
    fileName = *name;
    Mix_QuerySpec(&frequency, &format, &channels);
    return true;
}

bool SimpleSound::play() {
    // Starting and positioning form one step for the mixer: with the audio lock held across both
    // calls no buffer is mixed unpositioned, and a short sample cannot end and hand its channel to
    // another player's note in between. SDL's audio lock is recursive, so the mixer's own locking
    // inside the two calls nests.
    SDL_LockAudio();
    const int channel = Mix_PlayChannelTimed(-1, chunk, 0, -1);
    if (channel == -1) {
        SDL_UnlockAudio();
        std::cout << fileName << " : Unable to play channel : " << SDL_GetError() << std::endl;
        return false;
    }
    const bool positioned = Mix_SetPosition(channel, angle, distance) != 0;
    SDL_UnlockAudio();
    if (!positioned) std::cout << "Mix_SetPosition Failed : " << SDL_GetError() << std::endl;
    return true;
}

void SimpleSound::setPosition(short angle, unsigned char distance) {
    this->angle = angle;
    this->distance = distance;
}
