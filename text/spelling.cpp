#include "text/spelling.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace {

// Names longer than this are never taken for slips: nobody mistypes a file's worth of text, and
// the distance costs the product of the lengths.
constexpr std::size_t kLongestName = 64;

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Edits between a and b, ignoring case, counting a swap of neighbours as one (optimal string
// alignment distance).
std::size_t editDistance(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    std::vector<std::size_t> before(m + 1), previous(m + 1), current(m + 1);
    for (std::size_t j = 0; j <= m; ++j) previous[j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t change = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + change});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
                lower(a[i - 2]) == lower(b[j - 1])) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        before.swap(previous);
        previous.swap(current);
    }
    return previous[m];
}

// Short names differ from each other by one byte anyway, so only a change of case counts there.
std::size_t allowedEdits(std::string_view meant) {
    if (meant.size() <= 2) return 0;
    return meant.size() > 4 ? 2 : 1;
}

}  // namespace

bool looksLike(std::string_view written, std::string_view meant) {
    if (written == meant || written.size() > kLongestName || meant.size() > kLongestName) {
        return false;
    }
    const std::size_t longer = std::max(written.size(), meant.size());
    const std::size_t shorter = std::min(written.size(), meant.size());
    if (longer - shorter > allowedEdits(meant)) return false;
    return editDistance(written, meant) <= allowedEdits(meant);
}

std::string nearestName(std::string_view written, const std::vector<std::string_view>& candidates) {
    std::string_view best;
    std::size_t bestEdits = kLongestName + 1;
    for (std::string_view candidate : candidates) {
        if (!looksLike(written, candidate)) continue;
        const std::size_t edits = editDistance(written, candidate);
        if (edits < bestEdits) {
            best = candidate;
            bestEdits = edits;
        }
    }
    return std::string(best);
}
