/*
 * Keeps the account of text and memory left, and words sizes for the messages. Each charge
 * compares before it subtracts, so the unsigned counters cannot wrap below zero and a refused
 * charge changes nothing.
 */
#include "grammar/tree_budget.h"

#include <limits>

TreeBudget::TreeBudget(std::size_t textBytes, std::size_t memoryBytes, std::size_t memoryBound,
                       const NodeCosts& costs)
    : textLeft(textBytes), memoryLeft(memoryBytes), bound(memoryBound), nodeCosts(costs) {}

bool TreeBudget::charge(std::size_t syntax, std::size_t nodes) {
    // Comparing nodes with what syntax leaves avoids forming their sum, which could wrap. With 100
    // left, 60 and 50 are refused because 50 is more than 40.
    if (syntax > memoryLeft || nodes > memoryLeft - syntax) return false;
    memoryLeft -= syntax + nodes;
    nodeBytes += nodes;
    return true;
}

bool TreeBudget::chargeText(std::size_t bytes) {
    if (bytes > textLeft) return false;
    textLeft -= bytes;
    return true;
}

TreeBudget syntaxOnlyBudget(std::size_t textBytes) {
    return TreeBudget(textBytes, std::numeric_limits<std::size_t>::max(),
                      std::numeric_limits<std::size_t>::max(), NodeCosts{});
}

std::size_t timesSaturating(std::size_t count, std::size_t size) {
    // Dividing the maximum tests the product without overflowing it; size is checked for zero
    // first because it is the divisor.
    if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) {
        return std::numeric_limits<std::size_t>::max();
    }
    return count * size;
}

std::string memoryBudgetMessage(std::size_t bound) {
    return "Pattern trees larger than the memory budget of " + describeBytes(bound);
}

std::string memoryBudgetCause(std::size_t bound) {
    return "the pattern trees would take more than the memory budget of " + describeBytes(bound) +
           ", with those of the songs before and of a scene playing; --memory-budget raises it";
}

std::string describeBytes(std::size_t bytes) {
    constexpr std::size_t kMB = std::size_t{1} << 20;
    constexpr std::size_t kGB = std::size_t{1} << 30;
    // Only exact multiples take the larger unit, so nothing is rounded: one and a half GB comes
    // out as 1536 MB, and zero as 0 bytes.
    if (bytes >= kGB && bytes % kGB == 0) return std::to_string(bytes / kGB) + " GB";
    if (bytes >= kMB && bytes % kMB == 0) return std::to_string(bytes / kMB) + " MB";
    return std::to_string(bytes) + " bytes";
}
