#include "patterns/song_warnings.h"

#include <algorithm>
#include <climits>
#include <string>
#include <unordered_map>
#include <vector>

#include "patterns/multi_pattern.h"
#include "patterns/note.h"
#include "patterns/probability_pattern.h"
#include "text/diagnostics.h"
#include "text/spelling.h"

namespace {

// Which items of a choice a draw can ever pick, in the order of its weights: item i is played for
// a draw r when r is below its running sum of weights and not below any earlier one, and r runs
// from 0 to the total less one (0 alone for a total of 1 or less).
class Choosable {
public:
    explicit Choosable(const ProbabilityPattern& choice)
        : weight(choice.getWeights().begin()),
          end(choice.getWeights().end()),
          highestDraw(std::max(0LL, static_cast<long long>(choice.getTotalWeight()) - 1)) {}

    // Whether the next item can be picked; an item without a weight never is.
    bool next() {
        if (weight == end) return false;
        sum = std::clamp(sum + *weight++, static_cast<long long>(INT_MIN),
                         static_cast<long long>(INT_MAX));
        const bool picked = lowestDraw <= std::min(highestDraw, sum - 1);
        lowestDraw = std::max(lowestDraw, sum);  // lower draws stop at an earlier item
        return picked;
    }

private:
    std::vector<int>::const_iterator weight;
    std::vector<int>::const_iterator end;
    long long highestDraw;
    long long sum = 0;
    long long lowestDraw = 0;
};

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
        const MultiPattern* composite = dynamic_cast<const MultiPattern*>(node);
        // A leaf: a note, a rest, or a wrapper that never grew.
        if (composite == nullptr) return dynamic_cast<const Note*>(node) != nullptr;
        const ProbabilityPattern* choice = dynamic_cast<const ProbabilityPattern*>(composite);
        if (choice == nullptr) {
            bool any = false;
            for (const Pattern* item : composite->getPatterns()) any = sounds(item) || any;
            return any;
        }
        // Every item is walked, picked or not, so that every reached sub-pattern is known.
        Choosable choosable(*choice);
        bool any = false;
        for (const Pattern* item : composite->getPatterns()) {
            const bool picked = choosable.next();
            if (sounds(item) && picked) any = true;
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
