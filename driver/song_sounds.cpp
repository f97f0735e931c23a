/*
 * Lists the sounds of a song's notes and compares two songs through those lists. songSounds walks
 * the root and then each sub-pattern with collect, appending to one vector. sameSong relies on
 * that fixed order to pair notes by position. The vector holds bare pointers and owns nothing.
 */
#include "driver/song_sounds.h"

#include "patterns/multi_pattern.h"
#include "patterns/note.h"
#include "patterns/song.h"

namespace {

// Iterative, since a tree may nest as deep as kMaxTreeDepth.
void collect(const Pattern* root, std::vector<const SimpleSound*>* sounds) {
    std::vector<const Pattern*> stack;
    if (root != nullptr) stack.push_back(root);
    while (!stack.empty()) {
        const Pattern* node = stack.back();
        stack.pop_back();
        if (const Note* note = dynamic_cast<const Note*>(node)) {
            sounds->push_back(&note->getSound());
        } else if (const MultiPattern* composite = dynamic_cast<const MultiPattern*>(node)) {
            const auto& items = composite->getPatterns();
            // Pushed in reverse because the stack pops the last one first: for items A, B, C, A is
            // walked first, which keeps the notes in playlist order.
            for (auto item = items.rbegin(); item != items.rend(); ++item) stack.push_back(*item);
        } else if (node->getChild() != nullptr && node->getOwnsChild()) {
            stack.push_back(node->getChild());
        }
    }
}

}  // namespace

std::vector<const SimpleSound*> songSounds(const Song& song) {
    std::vector<const SimpleSound*> sounds;
    collect(song.pattern, &sounds);
    for (const Alies* record : song.lst_alies) collect(record->pattern, &sounds);
    return sounds;
}

bool sameSong(const Song& old, const Song& fresh) {
    if (old.statement != fresh.statement || old.loops != fresh.loops || old.angle != fresh.angle ||
        old.distance != fresh.distance) {
        return false;
    }
    const std::vector<const SimpleSound*> before = songSounds(old);
    const std::vector<const SimpleSound*> after = songSounds(fresh);
    // The loop below indexes both lists by i, so they must be equally long.
    if (before.size() != after.size()) return false;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i]->getChunk() != after[i]->getChunk()) return false;
    }
    return true;
}
