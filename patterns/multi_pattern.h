// MultiPattern: a comma-separated list of items, played one after another. It owns one wrapper
// node per item. The walk position is a member: only the song's player walks it.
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

protected:
    std::list<Pattern*> lst_pattern;  // owned item wrappers, in the order of the text
    std::list<Pattern*>::iterator it_pattern;
};

// True when *text splits at top-level commas into two or more items.
bool isMultiPattern(std::string* text);
