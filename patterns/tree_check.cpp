#include "patterns/tree_check.h"

#include <algorithm>
#include <list>
#include <unordered_map>
#include <vector>

#include "patterns/multi_pattern.h"

namespace {

// One node being walked. A wrapper has its child as its only successor; a composite has its
// items.
struct Frame {
    const Pattern* node;
    const std::list<Pattern*>* items;  // null for a wrapper or a leaf
    std::list<Pattern*>::const_iterator next;
    const Pattern* child;  // a wrapper's successor, cleared once taken
    bool childBorrowed;    // the wrapper is an alias reference: its child is a shared sub-pattern
    bool remembered;       // the node has an entry in the visits, being reachable more than once
    int levels;            // 1 for a wrapper, 0 otherwise
    int deepestBelow;      // the most wrapper nodes on a path below this node seen so far
};

enum class Mark { kOnPath, kDone };

struct Visit {
    Mark mark;
    int height;  // for kDone: wrapper nodes on the longest path from this node down, itself
                 // included
};

Frame makeFrame(const Pattern* node) {
    Frame frame{node, nullptr, {}, nullptr, false, false, 0, 0};
    // Derived nodes never set a child, so a node with one is a wrapper and needs no cast.
    const MultiPattern* composite =
        node->getChild() == nullptr ? dynamic_cast<const MultiPattern*>(node) : nullptr;
    if (composite != nullptr) {
        frame.items = &composite->getPatterns();
        frame.next = frame.items->begin();
        return frame;
    }
    frame.child = node->getChild();
    frame.childBorrowed = !node->getOwnsChild();
    if (frame.child != nullptr) frame.levels = 1;
    return frame;
}

// The successor to walk next, or null when the frame has none left; *borrowed tells whether the
// link to it is an alias reference.
const Pattern* takeSuccessor(Frame* frame, bool* borrowed) {
    *borrowed = false;
    if (frame->items == nullptr) {
        const Pattern* child = frame->child;
        frame->child = nullptr;
        *borrowed = frame->childBorrowed;
        return child;
    }
    while (frame->next != frame->items->end()) {
        const Pattern* item = *frame->next;
        ++frame->next;
        if (item != nullptr) return item;
    }
    return nullptr;
}

}  // namespace

TreeCheckResult checkTreeShape(const Pattern* root, int maxDepth) {
    TreeCheckResult fine{TreeShape::kFine, nullptr};
    TreeCheckResult tooDeep{TreeShape::kTooDeep, nullptr};
    if (root == nullptr) return fine;

    // Every node but a sub-pattern has one owner and is reached once, through it; only an alias
    // reference leads to a node again, and every cycle passes through one. So only the root and
    // the nodes reached through references are remembered, which keeps the map small.
    std::unordered_map<const Pattern*, Visit> visits;
    std::vector<Frame> path;
    int levelsOnPath = 0;  // wrapper nodes on the current path, the top frame included

    auto enter = [&](const Pattern* node, bool remember) {
        path.push_back(makeFrame(node));
        path.back().remembered = remember;
        levelsOnPath += path.back().levels;
        if (remember) visits[node] = Visit{Mark::kOnPath, 0};
    };

    enter(root, true);
    if (levelsOnPath > maxDepth) return tooDeep;

    while (!path.empty()) {
        Frame& top = path.back();
        bool borrowed = false;
        const Pattern* next = takeSuccessor(&top, &borrowed);

        if (next != nullptr) {
            auto found = borrowed ? visits.find(next) : visits.end();
            if (found == visits.end()) {
                enter(next, borrowed);
                // Stopping here keeps the explicit stack, too, within the bound.
                if (levelsOnPath > maxDepth) return tooDeep;
                continue;
            }
            if (found->second.mark == Mark::kOnPath)
                return TreeCheckResult{TreeShape::kCycle, next};
            // A shared node seen before: its depth below is known, only the path above is new.
            if (levelsOnPath + found->second.height > maxDepth) return tooDeep;
            top.deepestBelow = std::max(top.deepestBelow, found->second.height);
            continue;
        }

        int height = top.levels + top.deepestBelow;
        if (top.remembered) visits[top.node] = Visit{Mark::kDone, height};
        levelsOnPath -= top.levels;
        path.pop_back();
        if (!path.empty()) path.back().deepestBelow = std::max(path.back().deepestBelow, height);
    }
    return fine;
}

std::string treeTooDeepMessage() {
    return "Pattern tree deeper than " + std::to_string(kMaxTreeDepth) + " levels";
}
