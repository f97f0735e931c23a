// Pattern: the node of a song tree, and itself the wrapper node that holds one expression of the
// playlist. A wrapper stands for the node made for its expression (its child, owned), or borrows
// a sub-pattern of the song (an alias reference). Composite nodes hold lists of wrappers, never
// concrete nodes directly. The nodes are made from the parsed expressions (tree_building.h);
// growing them loads their sounds and says, in the order of growing, what reading found.
//
// growTree and setPosition4Note run at start-up, play on the player of the song that owns the
// tree (threads: driver/scene.h).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "grammar/expression.h"
#include "text/source_map.h"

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
    // text of no playlist.
    std::size_t getPlace() const { return place; }
    void setPlace(std::size_t offset) { place = offset; }

    // Makes this wrapper stand for expression: its text becomes the expression's (stripped of its
    // parentheses), child the node made for it (owned, or a borrowed sub-pattern; null for none),
    // and growing says the expression's reports first. Called once, before growing.
    void standFor(const Expression& expression, Pattern* node, bool owned);
    // Whether standFor has been called: a wrapper made from text alone waits for its song.
    bool standsForExpression() const { return madeFromExpression; }

protected:
    Pattern* child;    // the node this wrapper stands for; null until made
    std::string text;  // a wrapper's expression, stripped of one pair of parentheses once made;
                       // the nodes below wrappers keep no copy of it
    std::size_t place = kNoPlace;

private:
    // Said when this wrapper grows; null for none, as for nearly every wrapper, which so costs
    // a pointer and not an empty list.
    std::unique_ptr<std::vector<ParseReport>> reports;

protected:
    bool ownsChild;  // true: child was created here and is deleted with this node;
                     // false: an alias reference borrowing a sub-pattern's wrapper

private:
    bool failsHere = false;  // growing fails once its reports are said
    bool madeFromExpression = false;
};

// The place of the byte at index of a node's text, or kNoPlace when the node has none.
inline std::size_t placeWithin(const Pattern& node, std::size_t index) {
    return node.getPlace() == kNoPlace ? kNoPlace : node.getPlace() + index;
}

// Bytes of expression text held by the wrapper nodes of every tree alive, which kMaxTreeText
// bounds. Thread-safe: a reload makes a scene while the trees it replaces are deleted.
std::size_t treeTextHeld();

// Says reports in their order: lines through printLoadLine, causes and warnings to the active
// diagnostic log.
void sayReports(const std::vector<ParseReport>& reports);
