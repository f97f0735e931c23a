// Alies binds a name to a wrapper node it owns; a Song is such a record whose pattern is the root,
// with a loop count, a name and its own named sub-patterns. A song's trees are made from its
// expressions as read (grammar/song_trees.h) and then grown, which loads their sounds. Songs are
// built and grown on one thread at a time (threads: driver/scene.h).
#pragma once

#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "grammar/play_parameters.h"
#include "grammar/song_trees.h"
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
    // Grows each sub-pattern, then the root. Also false, with one line of its own, when the root
    // reaches a cycle of alias references or a path deeper than kMaxTreeDepth, since positioning
    // and playing would recurse along it. A song whose wrappers were made from text alone reads
    // their expressions first, by the song's own names.
    bool growTree();
    // Makes the song's trees from trees, read from its own sub-patterns and root as they are now
    // (in number and order), in place of reading them as it grows.
    void buildTrees(const SongTrees& trees);

    unsigned int loops;  // 1000 means endless
    std::string songName;
    // What the song was built from: its statement as cleaned, and the position its notes were
    // given, so that a reload tells a song that is the same from one that changed.
    std::string statement;
    short angle = 0;
    unsigned char distance = 100;
    // The sound files its notes name, exactly, in the order they grow.
    std::vector<std::string> soundNames;
    std::list<Alies*> lst_alies;  // owned sub-patterns, in the order written
    std::list<Alies*>::iterator it_alies;

private:
    // Reads the expressions of wrappers made from text alone, and builds them.
    void readOwnTrees();

    bool treesBuilt = false;
    std::size_t treeBytes = 0;  // what its nodes were charged (tree_costs.h), held while it lives
    bool shapeFine = false;
    std::vector<ParseReport> shapeReports;  // said after the root grew, when its shape is refused
};
