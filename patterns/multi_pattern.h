// MultiPattern: a comma-separated list of items, played one after another. It owns one wrapper
// node per item, made by the tree builder (tree_building.h). The walk position is a member: only
// the song's player walks it.
#pragma once

#include <list>
#include <string>

#include "patterns/pattern.h"

class MultiPattern : public Pattern {
public:
    MultiPattern();
    explicit MultiPattern(std::string* text);
    ~MultiPattern() override;

    bool growTree() override;
    void play() override;
    void setPosition4Note(short angle, unsigned char distance) override;

    const std::list<Pattern*>& getPatterns() const { return lst_pattern; }
    // Appends an item wrapper, which this node then owns; the tree builder's way in.
    void addPattern(Pattern* wrapper) { lst_pattern.push_back(wrapper); }

protected:
    std::list<Pattern*> lst_pattern;  // owned item wrappers, in the order of the text
    std::list<Pattern*>::iterator it_pattern;
};
