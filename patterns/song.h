// Alies binds a name to a wrapper node it owns; a Song is such a record whose pattern is the root,
// with a loop count, a name and its own named sub-patterns. While a song grows, its sub-patterns
// are published in the program-wide alias table, where searchSongList resolves names. The table
// never owns what it lists and is used only during start-up (threads: driver/scene.h).
#pragma once

#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "patterns/pattern.h"

class Alies {
public:
    Alies();
    Alies(std::string* name, Pattern* pattern);  // takes ownership of pattern
    ~Alies();

    Pattern* pattern;  // owned; may be null
    std::string name;
    std::size_t place = kNoPlace;  // where the name is written in the cleaned playlist
};

class Song : public Alies {
public:
    Song();
    Song(std::string* name, Pattern* root, unsigned int loops);
    ~Song();  // records first, then the root

    void addSubpatterns(std::string* name, Pattern* pattern);  // takes ownership of pattern
    // Publishes the sub-patterns in the alias table, grows each of them, then the root. Also
    // false, with one line of its own, when the root reaches a cycle of alias references or a
    // path deeper than kMaxTreeDepth, since positioning and playing would recurse along it.
    bool growTree();

    unsigned int loops;  // 1000 means endless
    std::string songName;
    // What the song was built from: its statement as cleaned, and the position its notes were
    // given, so that a reload tells a song that is the same from one that changed.
    std::string statement;
    short angle = 0;
    unsigned char distance = 100;
    std::list<Alies*> lst_alies;  // owned sub-patterns, in the order written
    std::list<Alies*>::iterator it_alies;
};

// Loop count that means "play until stopped".
constexpr unsigned int kEndlessLoops = 1000;

// Makes the alias table a copy of records (same pointers, same order) and rebuilds its index; the
// one way to change the table.
void setAliasTable(const std::list<Alies*>& records);

// The pattern of the first record in the alias table named exactly *name, or null.
Pattern* searchSongList(std::string* name);

// The names in the alias table, in its order, for suggesting the one a misspelt name meant.
std::vector<std::string_view> aliasTableNames();
