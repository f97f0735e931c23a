/*
 * Parses the sub-pattern texts in order and then the root, all with one parser over one name table
 * and the caller's budget, and finally walks the root for cycles and excess depth. Each stage runs
 * only when the one before it succeeded, and grows turns true only at the very end, so a result
 * from any early return does not grow. Sound names and the node charge are still handed over when
 * an expression could not be read.
 */
#include "grammar/song_trees.h"

#include "grammar/tree_shape.h"
#include "text/diagnostics.h"

SongTrees readSongTrees(const std::vector<SubpatternText>& subpatterns, const SubpatternText* root,
                        TreeBudget* budget, bool diagnosing, std::vector<std::string>* sounds,
                        std::size_t syntaxBytes) {
    SongTrees trees;
    const std::size_t nodesBefore = budget->nodeBytesCharged();
    // A song must have a sub-pattern: without one not even its root is read.
    if (subpatterns.empty()) return trees;
    std::vector<std::string_view> names;
    for (const SubpatternText& subpattern : subpatterns) names.push_back(subpattern.name);
    const SubpatternNames table(std::move(names));
    ExpressionParser parser(&table, budget, diagnosing);
    const NodeCosts& costs = budget->costs();

    bool readable = true;
    trees.subpatterns.reserve(subpatterns.size());
    for (const SubpatternText& subpattern : subpatterns) {
        // A sub-pattern's record, its text as written and its entry in the table of names.
        const std::size_t syntax = sizeof(SubpatternText) + 2 * sizeof(std::string_view) +
                                   costs.textOnHeap(subpattern.name.size());
        // The name counts in both sums: with inlineText 15 and allocation 16, a name of 20 bytes
        // adds 37 to each, and one of 15 bytes adds nothing.
        const std::size_t nodes = costs.subpattern + costs.textOnHeap(subpattern.name.size());
        // A given sub-pattern still takes an empty slot, so that entry i here remains sub-pattern
        // i; the checks below look entries up by index.
        trees.subpatterns.push_back(
            subpattern.given ? Expression()
                             : parser.parse(subpattern.text, subpattern.place, syntax, nodes));
        // The first failure ends the loop, so the list can be shorter than subpatterns, with the
        // unreadable expression last.
        if (!subpattern.given && !trees.subpatterns.back().readable) {
            readable = false;
            break;
        }
    }
    if (readable && root != nullptr) {
        trees.rootRead = true;
        trees.root = parser.parse(root->text, root->place, syntaxBytes, costs.song);
        readable = trees.root.readable;
    }
    sounds->insert(sounds->end(), parser.soundNames().begin(), parser.soundNames().end());
    // The budget may already hold charges from before this call, so only the difference is this
    // song's: 1000 before and 1600 after gives 600.
    trees.nodeBytes = budget->nodeBytesCharged() - nodesBefore;
    // A null root leaves readable true, so it needs its own test.
    if (!readable || root == nullptr) return trees;

    // Positioning and playing recurse along the tree and through alias references, so the tree
    // must be free of reachable cycles and of bounded depth before either runs.
    std::vector<const Expression*> subtrees;
    // Pointers into trees.subpatterns are taken only now that it has stopped growing; a later
    // push_back could leave them dangling.
    for (std::size_t i = 0; i < subpatterns.size(); ++i) {
        subtrees.push_back(subpatterns[i].given ? nullptr : &trees.subpatterns[i]);
    }
    const TreeCheckResult check = checkTreeShape(trees.root, subtrees, kMaxTreeDepth);
    // cycleEntry is an index only in this case, and -1 otherwise. If the root refers to a, a to b
    // and b to a, the walk meets a again, so a is the one named.
    if (check.shape == TreeShape::kCycle) {
        const std::string name(subpatterns[static_cast<std::size_t>(check.cycleEntry)].name);
        const Expression& entry = trees.subpatterns[static_cast<std::size_t>(check.cycleEntry)];
        trees.shapeReports.push_back(
            {ParseReport::What::kLine, kNoPlace, "sub-pattern \"" + name + "\" refers to itself"});
        trees.shapeReports.push_back(
            {ParseReport::What::kCause, entry.place,
             "sub-pattern " + inQuotes(name) + " leads back to itself, so it never ends"});
        return trees;
    }
    if (check.shape == TreeShape::kTooDeep) {
        trees.shapeReports.push_back({ParseReport::What::kLine, kNoPlace, treeTooDeepMessage()});
        trees.shapeReports.push_back({ParseReport::What::kCause, trees.root.place,
                                      "through its sub-patterns, _main nests more than " +
                                          std::to_string(kMaxTreeDepth) + " levels deep"});
        return trees;
    }
    trees.grows = true;
    return trees;
}
