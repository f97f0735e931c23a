#include "sound/chunk_bank.h"

#include <iterator>

ChunkBank chunkbank;

ChunkAndName::ChunkAndName() : chunk(nullptr) {}

ChunkAndName::ChunkAndName(Mix_Chunk* chunk, std::string* name) : name(*name), chunk(chunk) {}

ChunkAndName::~ChunkAndName() {}

ChunkBank::ChunkBank() : it_chunk(lst_chunk.end()) {}

ChunkBank::~ChunkBank() {}

Mix_Chunk* ChunkBank::getChunk(std::string* name) {
    // The index holds the chunk of the first entry under each name, so a look-up answers exactly
    // what a walk over lst_chunk would, without walking it for every note.
    auto found = index.find(*name);
    if (found == index.end()) return nullptr;
    return found->second->chunk;
}

bool ChunkBank::assignChunk(Mix_Chunk* chunk, std::string* name) {
    if (getChunk(name) != nullptr) return false;
    lst_chunk.push_back(ChunkAndName(chunk, name));
    index.emplace(*name, std::prev(lst_chunk.end()));
    return true;
}

void ChunkBank::forgetChunk(Mix_Chunk* chunk, std::string* name) {
    auto found = index.find(*name);
    if (found == index.end() || found->second->chunk != chunk) return;
    lst_chunk.erase(found->second);
    index.erase(found);
}
