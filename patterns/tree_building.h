// Making the nodes of a tree from its parsed expressions (grammar/expression.h): the one place
// that knows every kind of node. Nothing is loaded here; growing the tree loads its sounds.
#pragma once

#include <vector>

#include "grammar/expression.h"
#include "patterns/pattern.h"

// Makes wrapper stand for expression, with the nodes of its kinds below it. An alias reference
// borrows subpatterns[expression.subpattern] (a null entry, or none, leaves it without a child).
void buildTree(Pattern* wrapper, const Expression& expression,
               const std::vector<Pattern*>& subpatterns);
