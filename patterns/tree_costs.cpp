#include "patterns/tree_costs.h"

#include <atomic>
#include <string>

#include "grammar/expression.h"
#include "patterns/multi_pattern.h"
#include "patterns/note.h"
#include "patterns/pattern.h"
#include "patterns/probability_pattern.h"
#include "patterns/rest.h"
#include "patterns/song.h"

namespace {

std::atomic<std::size_t> budget{kDefaultMemoryBudget};
std::atomic<std::size_t> heldBytes{0};

// What the heap adds to a block of size bytes: glibc keeps a word beside each block and hands out
// multiples of 16 bytes, 32 at least.
constexpr std::size_t allocated(std::size_t size) {
    const std::size_t block = (size + sizeof(std::size_t) + 15) / 16 * 16;
    return block < 32 ? 32 : block;
}

// A song's player: its thread's record and the entry in the list of players.
constexpr std::size_t kPlayerBytes = 512;

}  // namespace

NodeCosts nodeCosts() {
    NodeCosts costs;
    // A wrapper on the heap and its pointer in its composite's list.
    costs.item = allocated(sizeof(Pattern)) + sizeof(Pattern*);
    costs.byKind[kKindNote] = allocated(sizeof(Note));
    costs.byKind[kKindRest] = allocated(sizeof(Rest));
    costs.byKind[kKindRandomRest] = allocated(sizeof(RandomRest));
    costs.byKind[kKindMultiPattern] = allocated(sizeof(MultiPattern));
    costs.byKind[kKindProbabilityPattern] = allocated(sizeof(ProbabilityPattern));
    costs.byKind[kKindAlias] = 0;
    costs.weight = sizeof(int);
    costs.inlineText = std::string().capacity();
    costs.allocation = sizeof(std::size_t) + 8;  // the word beside it, half a rounding
    costs.song = allocated(sizeof(Song)) + kPlayerBytes;
    // A record and its entry in the song's list of them.
    costs.subpattern = allocated(sizeof(Alies)) + allocated(3 * sizeof(Alies*));
    return costs;
}

void setMemoryBudget(std::size_t bytes) { budget = bytes; }
std::size_t memoryBudget() { return budget; }

std::size_t treeBytesHeld() { return heldBytes; }
void holdTreeBytes(std::size_t bytes) { heldBytes += bytes; }
void releaseTreeBytes(std::size_t bytes) { heldBytes -= bytes; }

TreeBudget budgetForNewTrees() {
    const std::size_t text = treeTextHeld();
    const std::size_t bytes = treeBytesHeld();
    const std::size_t bound = memoryBudget();
    return TreeBudget(text < kMaxTreeText ? kMaxTreeText - text : 0,
                      bytes < bound ? bound - bytes : 0, bound, nodeCosts());
}
