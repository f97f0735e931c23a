/*
 * Passes each operation on to the patterns in lst_pattern, in list order, so playing it plays them
 * one after another. The walks share the iterator it_pattern, so two must not overlap on one
 * object.
 */
#include "patterns/multi_pattern.h"

#include <iostream>
#include <string>

#include "patterns/song_time.h"
#include "text/console_lines.h"

MultiPattern::MultiPattern() {}

MultiPattern::MultiPattern(std::string*) {}

MultiPattern::~MultiPattern() {
    // The list owns its patterns, so nothing else may delete them.
    for (it_pattern = lst_pattern.begin(); it_pattern != lst_pattern.end(); ++it_pattern) {
        delete *it_pattern;
    }
    lst_pattern.clear();
}

bool MultiPattern::growTree() {
    for (it_pattern = lst_pattern.begin(); it_pattern != lst_pattern.end(); ++it_pattern) {
        // The first failure ends the walk: later patterns stay ungrown, and those already grown
        // remain in the list.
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
        if (playStopped()) return;
        (*it_pattern)->play();
    }
}

void MultiPattern::setPosition4Note(short angle, unsigned char distance) {
    for (it_pattern = lst_pattern.begin(); it_pattern != lst_pattern.end(); ++it_pattern) {
        (*it_pattern)->setPosition4Note(angle, distance);
    }
}
