// What the trees of one load may cost, charged by the parser as it reads and before anything is
// built, so that a playlist too large for the machine is refused while it is still text: bytes of
// text the wrappers will hold (a nested text once per level, which kMaxTreeText bounds), and
// bytes of memory its syntax and the nodes made from it will take, which the memory budget
// bounds. One budget is shared by the parsers of one load, on one thread.
//
// The grammar knows its own syntax; what a node costs is told by the layer that makes the nodes
// (patterns/tree_costs.h), in the costs below.
#pragma once

#include <cstddef>
#include <string>

// Most bytes of expression text that the grown wrapper nodes of all trees may hold at once. A
// wrapper keeps its text and its items keep copies of their parts, so a nested text is held once
// per level: without this bound a long text nested deep needs its length times its depth.
constexpr std::size_t kMaxTreeText = std::size_t{64} << 20;

// The memory budget when none is given: trees past it would take a good part of most machines.
constexpr std::size_t kDefaultMemoryBudget = std::size_t{1} << 30;

// Bytes that the nodes made from an expression take, beside its syntax.
struct NodeCosts {
    std::size_t item = 0;        // the wrapper every expression becomes, and its slot in its list
    std::size_t byKind[7] = {};  // the node of each kind code (expression.h) below its wrapper
    std::size_t weight = 0;      // one weight a choice keeps
    std::size_t inlineText = 0;  // the longest text a string holds without an allocation
    std::size_t allocation = 0;  // what the heap adds to every allocation
    std::size_t song = 0;        // a song, its record of names and its player
    std::size_t subpattern = 0;  // the record of one sub-pattern

    // What a string of size bytes takes beyond itself.
    std::size_t textOnHeap(std::size_t size) const {
        return size > inlineText ? size + 1 + allocation : 0;
    }
};

class TreeBudget {
public:
    // textBytes and memoryBytes are what is left of each bound; memoryBound is the bound itself,
    // as the messages state it.
    TreeBudget(std::size_t textBytes, std::size_t memoryBytes, std::size_t memoryBound,
               const NodeCosts& costs);

    // Takes syntax bytes of syntax and nodes bytes of nodes from the memory left; false, taking
    // nothing, when they do not fit.
    bool charge(std::size_t syntax, std::size_t nodes);
    // Takes bytes from the text left; false, taking nothing, when they do not fit.
    bool chargeText(std::size_t bytes);

    const NodeCosts& costs() const { return nodeCosts; }
    std::size_t memoryBound() const { return bound; }
    // The bytes of nodes charged so far: what the trees keep once their syntax is freed.
    std::size_t nodeBytesCharged() const { return nodeBytes; }

private:
    std::size_t textLeft;
    std::size_t memoryLeft;
    std::size_t bound;
    std::size_t nodeBytes = 0;
    NodeCosts nodeCosts;
};

// A budget for a reader that makes no nodes: its syntax is free, and only text is bounded.
TreeBudget syntaxOnlyBudget(std::size_t textBytes = kMaxTreeText);

// count pieces of size bytes each, saturated at the largest size.
std::size_t timesSaturating(std::size_t count, std::size_t size);

// The line printed, and the cause given, when a playlist's trees would pass the memory budget.
std::string memoryBudgetMessage(std::size_t bound);
std::string memoryBudgetCause(std::size_t bound);

// A size as the messages and the option write it: whole GB, else whole MB, else bytes.
std::string describeBytes(std::size_t bytes);
