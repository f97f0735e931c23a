// ChunkBank: the process-wide cache of decoded samples by exact file-name text, so every file is
// decoded once however many notes name it. The bank owns no sample: the samples belong to the
// sounds that play them (decoded_samples.h), and their entry is withdrawn as they are freed, so
// the bank never hands out a freed sample. An entry also keeps the identity of the file decoded,
// so that a reload finds which files changed. Scenes are loaded on one thread at a time; samples
// may be let go on another, so every call takes the bank's lock.
#pragma once

#include <SDL_mixer.h>

#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "sound/decoded_samples.h"
#include "sync/mutex.h"

class ChunkAndName {
public:
    ChunkAndName();
    ChunkAndName(Mix_Chunk* chunk, std::string* name);
    ~ChunkAndName();

    std::string name;
    Mix_Chunk* chunk;                       // borrowed; never freed here
    std::weak_ptr<DecodedSamples> samples;  // what chunk plays, for an entry keepSamples made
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

    // The samples held under name, while some sound still holds them; null otherwise.
    std::shared_ptr<DecodedSamples> findSamples(const std::string& name);
    // Makes samples the entry under their name, replacing an older version of the file.
    void keepSamples(const std::shared_ptr<DecodedSamples>& samples);

    std::list<ChunkAndName> lst_chunk;  // in the order added
    std::list<ChunkAndName>::iterator it_chunk;

private:
    // name -> the first entry under that name, so look-ups never walk the list
    Mutex mutex;
    std::unordered_map<std::string, std::list<ChunkAndName>::iterator> index GUARDED_BY(mutex);
};

extern ChunkBank chunkbank;
