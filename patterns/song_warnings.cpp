#include "patterns/song_warnings.h"

#include <algorithm>
#include <climits>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "patterns/multi_pattern.h"
#include "patterns/note.h"
#include "patterns/probability_pattern.h"
#include "text/diagnostics.h"
#include "text/spelling.h"

namespace {

// Which items of a choice a draw can ever pick: item i is played for a draw r when r is below its
// running sum of weights and not below any earlier one, and r runs from 0 to the total less one
// (0 alone for a total of 1 or less).
std::vector<bool> choosableItems(const ProbabilityPattern& choice) {
    const std::list<int>& weights = choice.getWeights();
    const long long highestDraw =
        std::max(0LL, static_cast<long long>(choice.getTotalWeight()) - 1);
    std::vector<bool> choosable;
    long long sum = 0;
    long long lowestDraw = 0;  // no draw below the running sums passed so far reaches this item
    for (int weight : weights) {
        sum = std::clamp(sum + weight, static_cast<long long>(INT_MIN),
                         static_cast<long long>(INT_MAX));
        choosable.push_back(lowestDraw <= std::min(highestDraw, sum - 1));
        lowestDraw = std::max(lowestDraw, sum);
    }
    return choosable;
}

// One walk from the root: which sub-patterns it reaches, and whether a note can ever start.
// The tree passed its shape check, so the recursion is bounded and meets no cycle.
class SoundWalk {
public:
    bool sounds(const Pattern* node) {
        const Pattern* child = node->getChild();
        if (child != nullptr) {
            if (node->getOwnsChild()) return sounds(child);
            auto known = reached.find(child);
            if (known != reached.end()) return known->second;
            reached[child] = false;
            const bool result = sounds(child);
            reached[child] = result;
            return result;
        }
        if (dynamic_cast<const Note*>(node) != nullptr) return true;
        const MultiPattern* composite = dynamic_cast<const MultiPattern*>(node);
        if (composite == nullptr) return false;  // a rest, or a wrapper that never grew
        const ProbabilityPattern* choice = dynamic_cast<const ProbabilityPattern*>(node);
        std::vector<bool> choosable;
        if (choice != nullptr) choosable = choosableItems(*choice);
        bool any = false;
        std::size_t index = 0;
        // Every item is walked, chosen or not, so that every reached sub-pattern is known.
        for (const Pattern* item : composite->getPatterns()) {
            const bool canPlay =
                choice == nullptr || (index < choosable.size() && choosable[index]);
            if (sounds(item) && canPlay) any = true;
            ++index;
        }
        return any;
    }

    bool wasReached(const Pattern* subpattern) const { return reached.count(subpattern) > 0; }

private:
    std::unordered_map<const Pattern*, bool> reached;  // sub-pattern wrappers, and their answer
};

}  // namespace

void warnAboutSong(const Song& song, std::size_t namePlace) {
    if (!diagnosticsWanted() || song.pattern == nullptr) return;
    SoundWalk walk;
    const bool sounds = walk.sounds(song.pattern);
    if (song.loops == 0) {
        reportWarning(namePlace, "it can never make a sound: it plays 0 times");
    } else if (!sounds) {
        reportWarning(namePlace, "it can never make a sound: no note of it can ever start");
    }
    // The grammar wants one sub-pattern even when _main needs none, so a lone one is no slip.
    if (song.lst_alies.size() < 2) return;
    for (const Alies* record : song.lst_alies) {
        if (record->pattern == nullptr || walk.wasReached(record->pattern)) continue;
        std::string message = "sub-pattern " + inQuotes(record->name) + " is never used";
        for (const char* key : {"_main", "_param"}) {
            if (looksLike(record->name, key)) message += std::string("; did you mean ") + key + "?";
        }
        reportWarning(record->place, message);
    }
}
