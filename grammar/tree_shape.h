// Checks the shape of a song's expressions before anything walks their tree recursively.
// Positioning and playing recurse once per level and follow alias references, so a cycle of
// references would never end and a very deep tree would overflow a stack. The check itself is
// iterative (an explicit stack) and visits every expression once, since sub-patterns shared by
// many references are remembered.
#pragma once

#include <vector>

#include "grammar/expression.h"

enum class TreeShape {
    kFine,
    kCycle,    // an alias reference leads back to a sub-pattern on its own path
    kTooDeep,  // some path holds more than the allowed number of wrapper nodes
};

struct TreeCheckResult {
    TreeShape shape;
    int cycleEntry;  // for kCycle: the index of the sub-pattern reached again; otherwise -1
};

// Walks every expression reachable from root, through the items of composites and through alias
// references into subpatterns (by index; a null entry is a sub-pattern given ready-made, a leaf).
// Depth counts the wrapper nodes along a path.
TreeCheckResult checkTreeShape(const Expression& root,
                               const std::vector<const Expression*>& subpatterns, int maxDepth);
