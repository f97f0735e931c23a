#include "patterns/multi_pattern.h"

#include <iostream>
#include <string>
#include <string_view>

#include "patterns/stop_flag.h"
#include "text/console_lines.h"
#include "text/splitting.h"

MultiPattern::MultiPattern() {}

MultiPattern::MultiPattern(std::string* text) : Pattern(text) {}

MultiPattern::~MultiPattern() {
    for (it_pattern = lst_pattern.begin(); it_pattern != lst_pattern.end(); ++it_pattern) {
        delete *it_pattern;
    }
    lst_pattern.clear();
}

bool MultiPattern::growTree() {
    // The text has passed isMultiPattern, so the split's own result says nothing new.
    PieceViews items;
    devideStringIntoViews(text, ",", &items, true);
    for (std::string_view item : items) {
        std::string itemText(item);
        Pattern* wrapper = new Pattern(&itemText);
        wrapper->setPlace(placeWithin(*this, static_cast<std::size_t>(item.data() - text.data())));
        lst_pattern.push_back(wrapper);
    }

    for (it_pattern = lst_pattern.begin(); it_pattern != lst_pattern.end(); ++it_pattern) {
        if (!(*it_pattern)->growTree()) {
            printLoadLine("MultiPattern::growTree Error");
            return false;
        }
    }
    return true;
}

void MultiPattern::play() {
    // The flag is tested before every item, the first included, so a stop is seen between items.
    for (it_pattern = lst_pattern.begin(); it_pattern != lst_pattern.end(); ++it_pattern) {
        if (stopAllThread) return;
        (*it_pattern)->play();
    }
}

void MultiPattern::setPosition4Note(short angle, unsigned char distance) {
    for (it_pattern = lst_pattern.begin(); it_pattern != lst_pattern.end(); ++it_pattern) {
        (*it_pattern)->setPosition4Note(angle, distance);
    }
}

bool isMultiPattern(std::string* text) {
    // Every text of a tree is classified, so the test counts the items without copying them.
    return countPieces(*text, ",", true) >= 2;
}
