#include "grammar/tree_shape.h"

#include <algorithm>
#include <unordered_map>

namespace {

// One expression being walked: its items, or the sub-pattern its reference leads to.
struct Frame {
    const Expression* node;
    std::size_t nextItem;
    const Expression* borrowed;  // a reference's sub-pattern, cleared once taken
    int borrowedIndex;
    bool remembered;   // the node has an entry in the visits, being reachable more than once
    int levels;        // 1 for a wrapper, 0 for a sub-pattern given ready-made
    int deepestBelow;  // the most wrapper nodes on a path below this node seen so far
};

enum class Mark { kOnPath, kDone };

struct Visit {
    Mark mark;
    int height;  // for kDone: wrapper nodes on the longest path from this node down, itself
                 // included
};

}  // namespace

TreeCheckResult checkTreeShape(const Expression& root,
                               const std::vector<const Expression*>& subpatterns, int maxDepth) {
    const TreeCheckResult fine{TreeShape::kFine, -1};
    const TreeCheckResult tooDeep{TreeShape::kTooDeep, -1};

    // Every expression but a sub-pattern has one owner and is reached once, through it; only a
    // reference leads to one again, and every cycle passes through one. So only the root and the
    // sub-patterns are remembered, which keeps the map small.
    std::unordered_map<const Expression*, Visit> visits;
    std::vector<Frame> path;
    int levelsOnPath = 0;  // wrapper nodes on the current path, the top frame included

    auto enter = [&](const Expression* node, bool remember) {
        Frame frame{node, 0, nullptr, -1, remember, node == nullptr ? 0 : 1, 0};
        if (node != nullptr && node->kind == kKindAlias && node->subpattern >= 0 &&
            static_cast<std::size_t>(node->subpattern) < subpatterns.size()) {
            frame.borrowedIndex = node->subpattern;
            frame.borrowed = subpatterns[static_cast<std::size_t>(node->subpattern)];
        }
        path.push_back(frame);
        levelsOnPath += frame.levels;
        if (remember) visits[node] = Visit{Mark::kOnPath, 0};
    };

    enter(&root, true);
    if (levelsOnPath > maxDepth) return tooDeep;

    while (!path.empty()) {
        Frame& top = path.back();
        const Expression* next = nullptr;
        bool viaReference = false;
        int index = -1;
        if (top.borrowedIndex >= 0) {
            next = top.borrowed;
            index = top.borrowedIndex;
            viaReference = true;
            top.borrowedIndex = -1;
            // A sub-pattern given ready-made has nothing to walk.
            if (next == nullptr) continue;
        } else if (top.node != nullptr && top.nextItem < top.node->items.size()) {
            next = &top.node->items[top.nextItem++];
        }

        if (next != nullptr) {
            auto found = viaReference ? visits.find(next) : visits.end();
            if (found == visits.end()) {
                enter(next, viaReference);
                // Stopping here keeps the explicit stack, too, within the bound.
                if (levelsOnPath > maxDepth) return tooDeep;
                continue;
            }
            if (found->second.mark == Mark::kOnPath)
                return TreeCheckResult{TreeShape::kCycle, index};
            // A shared node seen before: its depth below is known, only the path above is new.
            if (levelsOnPath + found->second.height > maxDepth) return tooDeep;
            top.deepestBelow = std::max(top.deepestBelow, found->second.height);
            continue;
        }

        const int height = top.levels + top.deepestBelow;
        if (top.remembered) visits[top.node] = Visit{Mark::kDone, height};
        levelsOnPath -= top.levels;
        path.pop_back();
        if (!path.empty()) path.back().deepestBelow = std::max(path.back().deepestBelow, height);
    }
    return fine;
}
