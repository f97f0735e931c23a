// MultiPattern: a comma-separated list of items, played one after another. It owns one wrapper
// node per item, made by the tree builder (tree_building.h), and keeps no copy of the text its
// wrapper holds. The walk position is a member: only the song's player walks it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "patterns/pattern.h"

class MultiPattern : public Pattern {
public:
    MultiPattern();
    explicit MultiPattern(std::string* text);
    ~MultiPattern() override;

    bool growTree() override;
    void play() override;
    void setPosition4Note(short angle, unsigned char distance) override;

    const std::vector<Pattern*>& getPatterns() const { return lst_pattern; }
    // Appends an item wrapper, which this node then owns; the tree builder's way in, after room
    // for all of them is reserved.
    void addPattern(Pattern* wrapper) { lst_pattern.push_back(wrapper); }
    void reservePatterns(std::size_t count) { lst_pattern.reserve(count); }

protected:
    // Owned item wrappers, in the order of the text; a vector costs a pointer an item, where a
    // list cost a node of its own.
    std::vector<Pattern*> lst_pattern;
    std::vector<Pattern*>::iterator it_pattern;
};
