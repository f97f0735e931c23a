// Pattern: the node of a song tree, and itself the wrapper node that holds one expression of the
// playlist. Growing a wrapper classifies its text and creates the node of that kind as its child
// (owned), or binds it to a sub-pattern of the song (an alias reference, borrowed). Composite
// nodes hold lists of wrappers, never concrete nodes directly.
//
// growTree and setPosition4Note run at start-up, play on the player of the song that owns the
// tree (threads: driver/scene.h).
#pragma once

#include <cstddef>
#include <string>

#include "text/source_map.h"

// Kind codes returned by diagnoseType.
constexpr int kKindNote = 1;
constexpr int kKindRest = 2;
constexpr int kKindRandomRest = 3;
constexpr int kKindMultiPattern = 4;
constexpr int kKindProbabilityPattern = 5;
constexpr int kKindAlias = 6;

// Deepest tree accepted, counted in wrapper nodes along a path, alias hops included. Growing,
// positioning and playing recurse once per level, so this bound keeps every stack safe.
constexpr int kMaxTreeDepth = 1000;

// Most bytes of expression text that the grown wrapper nodes of all trees may hold at once. A
// wrapper keeps its text and its items keep copies of their parts, so a nested text is held once
// per level: without this bound a long text nested deep needs its length times its depth.
constexpr std::size_t kMaxTreeText = std::size_t{64} << 20;

class Pattern {
public:
    Pattern();
    explicit Pattern(std::string* text);
    virtual ~Pattern();

    virtual bool growTree();
    virtual void play();
    virtual void setPosition4Note(short angle, unsigned char distance);

    std::string getName() const;
    const Pattern* getChild() const { return child; }
    bool getOwnsChild() const { return ownsChild; }

    // Where text begins in the cleaned playlist, for diagnostics; kNoPlace for a node built from
    // text of no playlist. Set before growing; growing moves it past a stripped "(".
    std::size_t getPlace() const { return place; }
    void setPlace(std::size_t offset) { place = offset; }

protected:
    Pattern* child;    // the node this wrapper stands for; null until grown
    std::string text;  // the expression, stripped of one pair of parentheses once grown
    bool ownsChild;    // true: child was created here and is deleted with this node;
                       // false: an alias reference borrowing a sub-pattern's wrapper
    std::size_t place = kNoPlace;
};

// The place of the byte at index of a node's text, or kNoPlace when the node has none.
inline std::size_t placeWithin(const Pattern& node, std::size_t index) {
    return node.getPlace() == kNoPlace ? kNoPlace : node.getPlace() + index;
}

// The kind code of *text (unchanged): the recognisers are asked in a fixed order, multi-pattern,
// probability pattern, random rest, note, rest; anything else is an alias reference.
int diagnoseType(std::string* text);
