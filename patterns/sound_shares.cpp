#include "patterns/sound_shares.h"

#include "patterns/note.h"
#include "patterns/probability_pattern.h"
#include "patterns/song.h"

namespace {

// Adds to *notes the notes of each sound one play of node makes on average, times factor; true
// when a weighted choice was met. The tree has no cycle (song.h: growTree refuses one).
bool addNotes(const Pattern* node, double factor, std::map<std::string, double>* notes) {
    if (node == nullptr || factor == 0) return false;
    if (const Note* note = dynamic_cast<const Note*>(node)) {
        (*notes)[note->getSound().getFileName()] += factor;
        return false;
    }
    if (const ProbabilityPattern* choice = dynamic_cast<const ProbabilityPattern*>(node)) {
        const double total = choice->getTotalWeight();
        auto weight = choice->getWeights().begin();
        for (const Pattern* item : choice->getPatterns()) {
            if (weight == choice->getWeights().end()) break;
            if (total > 0) addNotes(item, factor * *weight / total, notes);
            ++weight;
        }
        return true;
    }
    if (const MultiPattern* sequence = dynamic_cast<const MultiPattern*>(node)) {
        bool weighted = false;
        for (const Pattern* item : sequence->getPatterns())
            weighted = addNotes(item, factor, notes) || weighted;
        return weighted;
    }
    return addNotes(node->getChild(), factor, notes);
}

}  // namespace

std::map<std::string, double> weightedSoundShares(const Song& song) {
    std::map<std::string, double> notes;
    if (!addNotes(song.pattern, 1, &notes)) return {};
    double total = 0;
    for (const auto& sound : notes) total += sound.second;
    if (total <= 0) return {};
    for (auto& sound : notes) sound.second /= total;
    return notes;
}
