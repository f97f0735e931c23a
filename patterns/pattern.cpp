#include "patterns/pattern.h"

#include <atomic>

#include "patterns/song_time.h"
#include "sound/sound_loading.h"
#include "text/console_lines.h"
#include "text/diagnostics.h"

namespace {

// Bytes of text held by wrapper nodes with a child, of every tree alive.
std::atomic<std::size_t> grownText{0};

}  // namespace

Pattern::Pattern() : child(nullptr), ownsChild(true) {}

Pattern::Pattern(std::string* text) : child(nullptr), text(*text), ownsChild(true) {}

Pattern::~Pattern() {
    if (child != nullptr) grownText -= text.size();
    if (child != nullptr && ownsChild) delete child;
}

void Pattern::standFor(const Expression& expression, Pattern* node, bool owned) {
    text = std::string(expression.text);
    place = expression.place;
    reports.reset();
    if (!expression.reports.empty()) {
        reports = std::make_unique<std::vector<ParseReport>>(expression.reports);
    }
    failsHere = expression.failsHere;
    madeFromExpression = true;
    child = node;
    ownsChild = owned;
    if (child != nullptr) grownText += text.size();
}

bool Pattern::growTree() {
    // A stop during a reload must not wait for a large tree to grow to its end.
    if (soundLoadingAbandoned()) return false;
    if (reports != nullptr) sayReports(*reports);
    if (failsHere || child == nullptr) return false;
    // The sub-pattern is grown by its song, not here, so it may be defined later in the song.
    if (!ownsChild) return true;
    return child->growTree();
}

void Pattern::play() {
    if (child != nullptr && !playStopped()) child->play();
}

void Pattern::setPosition4Note(short angle, unsigned char distance) {
    if (child != nullptr) child->setPosition4Note(angle, distance);
}

std::string Pattern::getName() const { return text; }

std::size_t treeTextHeld() { return grownText; }

void sayReports(const std::vector<ParseReport>& reports) {
    for (const ParseReport& report : reports) {
        switch (report.what) {
            case ParseReport::What::kLine:
                printLoadLine(report.text);
                break;
            case ParseReport::What::kCause:
                reportCause(report.place, report.text);
                break;
            case ParseReport::What::kWarning:
                reportWarning(report.place, report.text);
                break;
        }
    }
}
