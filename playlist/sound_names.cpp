/*
 * Scans the text once, quote by quote, and keeps the first appearance of each quoted name; a
 * backslash before a quote does not escape it.
 */
#include "playlist/sound_names.h"

#include <unordered_set>

std::vector<std::string> soundNamesIn(std::string_view text) {
    std::vector<std::string> names;
    // The views point into text, not into names, so they stay valid while names grows.
    std::unordered_set<std::string_view> seen;
    std::size_t at = 0;
    for (;;) {
        const std::size_t open = text.find('"', at);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find('"', open + 1);
        if (close == std::string_view::npos) break;
        const std::string_view name = text.substr(open + 1, close - open - 1);
        if (seen.insert(name).second) names.emplace_back(name);
        at = close + 1;
    }
    return names;
}
