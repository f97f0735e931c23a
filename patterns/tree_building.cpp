#include "patterns/tree_building.h"

#include <string>

#include "patterns/multi_pattern.h"
#include "patterns/note.h"
#include "patterns/probability_pattern.h"
#include "patterns/rest.h"

namespace {

// The items of a composite, each a wrapper of its own.
void buildItems(MultiPattern* composite, const Expression& expression,
                const std::vector<Pattern*>& subpatterns) {
    composite->reservePatterns(expression.items.size());
    for (const Expression& item : expression.items) {
        if (!item.reached) {
            // Growing never gets to it: a wrapper of its text, as written.
            std::string text(item.text);
            Pattern* wrapper = new Pattern(&text);
            wrapper->setPlace(item.place);
            composite->addPattern(wrapper);
            continue;
        }
        Pattern* wrapper = new Pattern();
        composite->addPattern(wrapper);
        buildTree(wrapper, item, subpatterns);
    }
}

// The node of expression's kind, or null for an alias reference.
Pattern* newNode(const Expression& expression, const std::vector<Pattern*>& subpatterns) {
    std::string text(expression.text);
    switch (expression.kind) {
        case kKindNote:
            return new Note(&text);
        case kKindRest:
            return new Rest(&text);
        case kKindRandomRest:
            return new RandomRest(&text);
        case kKindMultiPattern: {
            MultiPattern* sequence = new MultiPattern(&text);
            buildItems(sequence, expression, subpatterns);
            return sequence;
        }
        case kKindProbabilityPattern: {
            ProbabilityPattern* choice = new ProbabilityPattern(&text);
            choice->setWeights(expression.weights, expression.totalWeight);
            buildItems(choice, expression, subpatterns);
            return choice;
        }
        default:
            return nullptr;
    }
}

}  // namespace

void buildTree(Pattern* wrapper, const Expression& expression,
               const std::vector<Pattern*>& subpatterns) {
    // An alias reference, or an expression refused before its kind was known (too deep, too much
    // text), which has no node.
    if (expression.kind == kKindAlias) {
        Pattern* target = nullptr;
        if (expression.subpattern >= 0 &&
            static_cast<std::size_t>(expression.subpattern) < subpatterns.size()) {
            target = subpatterns[static_cast<std::size_t>(expression.subpattern)];
        }
        wrapper->standFor(expression, target, false);
        return;
    }
    Pattern* node = newNode(expression, subpatterns);
    node->setPlace(expression.place);
    wrapper->standFor(expression, node, true);
}
