// ChunkBank: the process-wide cache of decoded samples by exact file-name text, so every file is
// decoded once however many notes name it. The bank owns no sample: a chunk belongs to the sound
// that decoded it, which withdraws the entry when it frees the chunk, so the bank never hands out
// a freed sample. Used while trees grow at start-up only (threads: driver/program_state.h).
#pragma once

#include <SDL_mixer.h>

#include <list>
#include <string>
#include <unordered_map>

class ChunkAndName {
public:
    ChunkAndName();
    ChunkAndName(Mix_Chunk* chunk, std::string* name);
    ~ChunkAndName();

    std::string name;
    Mix_Chunk* chunk;  // borrowed; never freed here
};

class ChunkBank {
public:
    ChunkBank();
    ~ChunkBank();  // releases the entries; frees no chunk

    // The chunk cached under exactly *name (the first entry wins), or null.
    Mix_Chunk* getChunk(std::string* name);
    // Caches chunk under *name; false, changing nothing, when the name is already cached.
    bool assignChunk(Mix_Chunk* chunk, std::string* name);
    // Withdraws the entry cached under *name when it holds chunk; the chunk's owner calls this
    // as it frees the chunk.
    void forgetChunk(Mix_Chunk* chunk, std::string* name);

    std::list<ChunkAndName> lst_chunk;  // in the order added
    std::list<ChunkAndName>::iterator it_chunk;

private:
    // name -> the first entry under that name, so look-ups never walk the list
    std::unordered_map<std::string, std::list<ChunkAndName>::iterator> index;
};

extern ChunkBank chunkbank;
