// Checks the shape of a grown tree before anything walks it recursively. Positioning and playing
// recurse once per level and follow alias references, so a cycle of references would never end
// and a very deep tree would overflow a stack. The check itself is iterative (an explicit stack)
// and visits every node once, since sub-patterns shared by many references are remembered.
#pragma once

#include <string>

#include "patterns/pattern.h"

enum class TreeShape {
    kFine,
    kCycle,    // an alias reference leads back to a wrapper on its own path
    kTooDeep,  // some path holds more than the allowed number of wrapper nodes
};

struct TreeCheckResult {
    TreeShape shape;
    const Pattern* cycleEntry;  // for kCycle: the wrapper reached again; otherwise null
};

// Walks every node reachable from root through getChild() (wrappers, alias references included)
// and getPatterns() (multi-patterns and probability patterns). Depth counts the wrapper nodes,
// those with a child, along a path. Reads the tree only; prints nothing.
TreeCheckResult checkTreeShape(const Pattern* root, int maxDepth);

// The line printed when a tree is refused for its depth, while growing or after it.
std::string treeTooDeepMessage();
