#include "patterns/pattern.h"

#include <atomic>
#include <iostream>
#include <string_view>
#include <vector>

#include "patterns/multi_pattern.h"
#include "patterns/note.h"
#include "patterns/probability_pattern.h"
#include "patterns/rest.h"
#include "patterns/song.h"
#include "patterns/stop_flag.h"
#include "patterns/tree_check.h"
#include "text/console_lines.h"
#include "text/diagnostics.h"
#include "text/source_text.h"
#include "text/spelling.h"
#include "text/splitting.h"

namespace {

// Wrapper nodes being grown on this thread right now. Growing recurses once per level of text
// nesting, so refusing the level past kMaxTreeDepth keeps a hostile playlist off the stack's end.
thread_local int growingDepth = 0;

// Bytes of text held by grown wrapper nodes (those with a child) of every tree alive. A reload
// grows a new scene on its own thread while the trees it replaces are deleted on another.
std::atomic<std::size_t> grownText{0};

class GrowingLevel {
public:
    GrowingLevel() { ++growingDepth; }
    ~GrowingLevel() { --growingDepth; }
    GrowingLevel(const GrowingLevel&) = delete;
    GrowingLevel& operator=(const GrowingLevel&) = delete;
};

// The one place that maps kind codes to node classes; null for an alias reference.
Pattern* newNode(int kind, std::string* text) {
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

Pattern* createNode(int kind, std::string* text, std::size_t place) {
    Pattern* node = newNode(kind, text);
    if (node != nullptr) node->setPlace(place);
    return node;
}

// Digits, a point and digits: a rest written as a fraction, which reads as a name.
bool looksFractional(const std::string& text) {
    const std::size_t point = text.find('.');
    if (point == std::string::npos || point == 0 || point + 1 == text.size()) return false;
    return isNumber(std::string_view(text).substr(0, point)) &&
           isNumber(std::string_view(text).substr(point + 1));
}

// Why text is no expression, in plain words: what the one line on standard output cannot say.
std::string whyNotUnderstood(const std::string& text) {
    if (looksFractional(text)) {
        return "rest " + inQuotes(text) + " is not a whole number of milliseconds";
    }
    if (text.find('"') != std::string::npos) {
        return inQuotes(text) +
               " is no expression: inside a file name a \",\" \";\" \"=\" \":\" "
               "\"(\" or \")\" cuts or unbalances it, as everywhere";
    }
    const std::string nearest = nearestName(text, aliasTableNames());
    std::string message = inQuotes(text) + " is not defined in this song";
    if (!nearest.empty()) message += "; did you mean " + nearest + "?";
    return message;
}

}  // namespace

Pattern::Pattern() : child(nullptr), ownsChild(true) {}

Pattern::Pattern(std::string* text) : child(nullptr), text(*text), ownsChild(true) {}

Pattern::~Pattern() {
    if (child != nullptr) grownText -= text.size();
    if (child != nullptr && ownsChild) delete child;
}

bool Pattern::growTree() {
    // A stop during a reload must not wait for a large tree to grow to its end.
    if (loadingAbandoned) return false;
    if (growingDepth >= kMaxTreeDepth) {
        printLoadLine(treeTooDeepMessage());
        reportCause(place, "expressions nest more than " + std::to_string(kMaxTreeDepth) +
                               " levels deep here");
        return false;
    }
    GrowingLevel level;

    const std::size_t sizeBefore = text.size();
    const std::size_t open = text.find('(');
    pealParenthesis(&text);
    if (text.size() != sizeBefore) place = placeWithin(*this, open + 1);
    // Refused before classifying, which itself copies the text once more.
    if (text.size() > kMaxTreeText - grownText) {
        printLoadLine("Pattern trees larger than " + std::to_string(kMaxTreeText >> 20) +
                      " MB of text");
        reportCause(place, "the expressions hold more than " + std::to_string(kMaxTreeText >> 20) +
                               " MB of text, counted at every level of nesting");
        return false;
    }
    int kind = diagnoseType(&text);

    Pattern* node = createNode(kind, &text, place);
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

    printLoadLine("can't understand as Pattern Object \"" + text + "\"");
    if (diagnosticsWanted()) reportCause(place, whyNotUnderstood(text));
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
