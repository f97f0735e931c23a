// What pattern trees cost in memory: the cost of each kind of node, told to the parser so that it
// charges a playlist's trees to the memory budget before they are made (grammar/tree_budget.h),
// the bytes the trees alive take, and the budget itself, a setting of the process.
//
// Thread-safe: a reload reads a scene while the trees it replaces play and are deleted.
#pragma once

#include <cstddef>

#include "grammar/tree_budget.h"

// What the nodes of each kind take, as allocated on the heap.
NodeCosts nodeCosts();

// The bound on what the trees of all scenes alive may take; kDefaultMemoryBudget until set.
void setMemoryBudget(std::size_t bytes);
std::size_t memoryBudget();

// The bytes the nodes of the songs alive were charged, which stay while the songs do.
std::size_t treeBytesHeld();
void holdTreeBytes(std::size_t bytes);
void releaseTreeBytes(std::size_t bytes);

// A budget for trees read now: the bounds on text and memory less what the live trees hold.
TreeBudget budgetForNewTrees();
