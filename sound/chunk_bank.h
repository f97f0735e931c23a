// ChunkBank: the process-wide cache of decoded samples by exact file-name text, so every file is
// decoded once however many notes name it. The bank owns no sample: a chunk belongs to the sound
// that decoded it. Filled and read on the main thread only, while trees grow at start-up.
#pragma once

#include <list>
#include <string>
#include <unordered_map>

#include <SDL_mixer.h>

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

    std::list<ChunkAndName> lst_chunk;  // in the order added
    std::list<ChunkAndName>::iterator it_chunk;

private:
    std::unordered_map<std::string, Mix_Chunk*> index;  // name -> chunk of its first entry
};

extern ChunkBank chunkbank;
