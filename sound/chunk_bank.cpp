/*
 * Pairs a list of entries with a hash index of list positions and changes both under one lock. The
 * index can store iterators because a std::list keeps them valid while other entries come and go.
 * An entry filled by keepSamples also holds a weak reference, so findSamples answers null once the
 * last holder has let go.
 */
#include "sound/chunk_bank.h"

#include <iterator>
#include <utility>

ChunkBank chunkbank;

ChunkAndName::ChunkAndName() : chunk(nullptr) {}

ChunkAndName::ChunkAndName(Mix_Chunk* chunk, std::string* name) : name(*name), chunk(chunk) {}

ChunkAndName::~ChunkAndName() {}

ChunkBank::ChunkBank() : it_chunk(lst_chunk.end()) {}

ChunkBank::~ChunkBank() {}

Mix_Chunk* ChunkBank::getChunk(std::string* name) {
    MutexLock lock(mutex);
    // The index holds the chunk of the first entry under each name, so a look-up answers exactly
    // what a walk over lst_chunk would, without walking it for every note.
    auto found = index.find(*name);
    if (found == index.end()) return nullptr;
    return found->second->chunk;
}

bool ChunkBank::assignChunk(Mix_Chunk* chunk, std::string* name) {
    MutexLock lock(mutex);
    if (index.count(*name) != 0) return false;
    lst_chunk.push_back(ChunkAndName(chunk, name));
    index.emplace(*name, std::prev(lst_chunk.end()));
    return true;
}

void ChunkBank::forgetChunk(Mix_Chunk* chunk, std::string* name) {
    MutexLock lock(mutex);
    auto found = index.find(*name);
    // keepSamples may have put a newer chunk under this name, and the old chunk's owner must not
    // withdraw that one.
    if (found == index.end() || found->second->chunk != chunk) return;
    // The list entry goes first, since erasing from the index invalidates found.
    lst_chunk.erase(found->second);
    index.erase(found);
}

std::shared_ptr<DecodedSamples> ChunkBank::findSamples(const std::string& name) {
    MutexLock lock(mutex);
    auto found = index.find(name);
    if (found == index.end()) return nullptr;
    return found->second->samples.lock();
}

void ChunkBank::keepSamples(const std::shared_ptr<DecodedSamples>& samples) {
    MutexLock lock(mutex);
    std::string name = samples->name;
    auto found = index.find(name);
    if (found == index.end()) {
        lst_chunk.push_back(ChunkAndName(samples->chunk, &name));
        found = index.emplace(name, std::prev(lst_chunk.end())).first;
    }
    // An existing entry is overwritten in place, so its iterator in the index still holds.
    found->second->chunk = samples->chunk;
    found->second->samples = samples;
}
