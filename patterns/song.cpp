#include "patterns/song.h"

#include <typeinfo>
#include <utility>

#include "patterns/tree_building.h"
#include "patterns/tree_costs.h"
#include "text/diagnostics.h"

Alies::Alies() : pattern(nullptr) {}

Alies::Alies(std::string* name, Pattern* pattern) : pattern(pattern), name(*name) {}

Alies::~Alies() { delete pattern; }

Song::Song() : loops(1) {}

Song::Song(std::string* name, Pattern* root, unsigned int loops) : loops(loops), songName(*name) {
    pattern = root;
}

Song::~Song() {
    releaseTreeBytes(treeBytes);
    // The root goes last, as the Alies part; destruction never follows an alias reference, so
    // the root's references to records deleted here are never touched.
    for (it_alies = lst_alies.begin(); it_alies != lst_alies.end(); ++it_alies) delete *it_alies;
    lst_alies.clear();
}

void Song::addSubpatterns(std::string* name, Pattern* pattern) {
    lst_alies.push_back(new Alies(name, pattern));
}

bool Song::growTree() {
    if (!treesBuilt) readOwnTrees();
    if (lst_alies.empty()) return false;

    for (it_alies = lst_alies.begin(); it_alies != lst_alies.end(); ++it_alies) {
        Pattern* subpattern = (*it_alies)->pattern;
        // A record without a pattern has nothing to grow; references to it find nothing.
        if (subpattern == nullptr) continue;
        if (!subpattern->growTree()) return false;
    }

    if (pattern == nullptr) return false;
    if (!pattern->growTree()) return false;
    sayReports(shapeReports);
    return shapeFine;
}

void Song::buildTrees(const SongTrees& trees) {
    std::vector<Pattern*> subpatterns;
    for (const Alies* record : lst_alies) subpatterns.push_back(record->pattern);
    std::size_t i = 0;
    for (const Alies* record : lst_alies) {
        if (i == trees.subpatterns.size()) break;
        // Only a wrapper made from text alone stands for what was read; others are given.
        if (record->pattern != nullptr && !record->pattern->standsForExpression() &&
            typeid(*record->pattern) == typeid(Pattern)) {
            buildTree(record->pattern, trees.subpatterns[i], subpatterns);
        }
        ++i;
    }
    if (trees.rootRead && pattern != nullptr) buildTree(pattern, trees.root, subpatterns);
    shapeReports = trees.shapeReports;
    shapeFine = trees.grows;
    treesBuilt = true;
    releaseTreeBytes(treeBytes);
    treeBytes = trees.nodeBytes;
    holdTreeBytes(treeBytes);
}

void Song::readOwnTrees() {
    // The texts are copied first: the expressions refer into them, and making a wrapper stand for
    // its expression changes the wrapper's own text.
    std::list<std::string> texts;
    std::vector<SubpatternText> subpatterns;
    for (const Alies* record : lst_alies) {
        SubpatternText subpattern;
        subpattern.name = record->name;
        subpattern.namePlace = record->place;
        subpattern.given = record->pattern == nullptr || record->pattern->standsForExpression() ||
                           typeid(*record->pattern) != typeid(Pattern);
        if (!subpattern.given) {
            texts.push_back(record->pattern->getName());
            subpattern.text = texts.back();
            subpattern.place = record->pattern->getPlace();
        }
        subpatterns.push_back(subpattern);
    }
    // A root made elsewhere is grown as it is, with nothing to read or check.
    const bool rootGiven = pattern != nullptr &&
                           (pattern->standsForExpression() || typeid(*pattern) != typeid(Pattern));
    SubpatternText root;
    if (pattern != nullptr && !rootGiven) {
        texts.push_back(pattern->getName());
        root.text = texts.back();
        root.place = pattern->getPlace();
    }
    TreeBudget budget = budgetForNewTrees();
    std::vector<std::string> sounds;
    SongTrees trees = readSongTrees(subpatterns, pattern != nullptr && !rootGiven ? &root : nullptr,
                                    &budget, diagnosticsWanted(), &sounds);
    if (rootGiven) {
        trees.grows = trees.subpatterns.size() == subpatterns.size() &&
                      (trees.subpatterns.empty() || trees.subpatterns.back().readable);
    }
    buildTrees(trees);
    soundNames = std::move(sounds);
}
