#include "patterns/pattern.h"

#include <iostream>

#include "patterns/multi_pattern.h"
#include "patterns/note.h"
#include "patterns/probability_pattern.h"
#include "patterns/rest.h"
#include "patterns/song.h"
#include "patterns/stop_flag.h"
#include "patterns/tree_check.h"
#include "text/source_text.h"
#include "text/splitting.h"

namespace {

// Wrapper nodes being grown on this thread right now. Growing recurses once per level of text
// nesting, so refusing the level past kMaxTreeDepth keeps a hostile playlist off the stack's end.
thread_local int growingDepth = 0;

// Bytes of text held by grown wrapper nodes (those with a child) of every tree alive; growing
// and deleting trees happen on the main thread only.
std::size_t grownText = 0;

class GrowingLevel {
public:
    GrowingLevel() { ++growingDepth; }
    ~GrowingLevel() { --growingDepth; }
    GrowingLevel(const GrowingLevel&) = delete;
    GrowingLevel& operator=(const GrowingLevel&) = delete;
};

// The one place that maps kind codes to node classes; null for an alias reference.
Pattern* createNode(int kind, std::string* text) {
    switch (kind) {
        case kKindNote:
            return new Note(text);
        case kKindRest:
            return new Rest(text);
        case kKindRandomRest:
            return new RandomRest(text);
        case kKindMultiPattern:
            return new MultiPattern(text);
        case kKindProbabilityPattern:
            return new ProbabilityPattern(text);
        default:
            return nullptr;
    }
}

}  // namespace

Pattern::Pattern() : child(nullptr), ownsChild(true) {}

Pattern::Pattern(std::string* text) : child(nullptr), text(*text), ownsChild(true) {}

Pattern::~Pattern() {
    if (child != nullptr) grownText -= text.size();
    if (child != nullptr && ownsChild) delete child;
}

bool Pattern::growTree() {
    if (growingDepth >= kMaxTreeDepth) {
        std::cout << treeTooDeepMessage() << std::endl;
        return false;
    }
    GrowingLevel level;

    pealParenthesis(&text);
    // Refused before classifying, which itself copies the text once more.
    if (text.size() > kMaxTreeText - grownText) {
        std::cout << "Pattern trees larger than " << (kMaxTreeText >> 20) << " MB of text"
                  << std::endl;
        return false;
    }
    int kind = diagnoseType(&text);

    Pattern* node = createNode(kind, &text);
    if (node != nullptr) {
        child = node;
        ownsChild = true;
        grownText += text.size();
        return child->growTree();
    }

    if (kind == kKindAlias) {
        // The sub-pattern is grown by its song, not here, so it may be defined later in the song.
        Pattern* target = searchSongList(&text);
        if (target != nullptr) {
            child = target;
            ownsChild = false;
            grownText += text.size();
            return true;
        }
    }

    std::cout << "can't understand as Pattern Object \"" << text << "\"" << std::endl;
    return false;
}

void Pattern::play() {
    if (child != nullptr && !stopAllThread) child->play();
}

void Pattern::setPosition4Note(short angle, unsigned char distance) {
    if (child != nullptr) child->setPosition4Note(angle, distance);
}

std::string Pattern::getName() const { return text; }

int diagnoseType(std::string* text) {
    // The order decides every ambiguity: a quoted name holding a comma is a multi-pattern, and
    // digits are a rest even when a sub-pattern carries them as its name.
    if (isMultiPattern(text)) return kKindMultiPattern;
    if (isProbabilityPattern(text)) return kKindProbabilityPattern;
    if (isRandomRest(text)) return kKindRandomRest;
    if (isNote(text)) return kKindNote;
    if (isNumber(text)) return kKindRest;
    return kKindAlias;
}
