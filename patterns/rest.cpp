#include "patterns/rest.h"

#include "patterns/song_time.h"
#include "patterns/stop_flag.h"
#include "text/number_reading.h"
#include "text/source_text.h"
#include "text/splitting.h"

Rest::Rest() : msec(0) {}

Rest::Rest(std::string* text) : Pattern(text), msec(0) {}

Rest::~Rest() {}

bool Rest::growTree() {
    // The recogniser let only digits through, so the value is never negative; a length too long
    // for an int saturates to the longest rest an int holds.
    msec = static_cast<unsigned int>(readInteger(text));
    return true;
}

void Rest::play() { waitLogical(msec); }

void Rest::setPosition4Note(short, unsigned char) {}

RandomRest::RandomRest() : minMsec(0), maxMsec(0) {}

RandomRest::RandomRest(std::string* text) : Rest(text), minMsec(0), maxMsec(0) {}

RandomRest::~RandomRest() {}

bool RandomRest::growTree() {
    Pieces pieces;
    devideStringByStringEx(&text, "to", &pieces, false);
    // The recogniser made sure of two pieces; reading defensively keeps a hand-made node safe.
    auto piece = pieces.begin();
    if (piece != pieces.end()) minMsec = readInteger(*piece++);
    if (piece != pieces.end()) maxMsec = readInteger(*piece);
    if (minMsec > maxMsec) {
        const int lower = maxMsec;
        maxMsec = minMsec;
        minMsec = lower;
    }
    return true;
}

void RandomRest::play() {
    msec = static_cast<unsigned int>(rng.GetRandom(minMsec, maxMsec));
    if (stopAllThread) return;
    Rest::play();
}

void RandomRest::setPosition4Note(short, unsigned char) {}

bool isRandomRest(std::string* text) {
    // Every text of a tree is classified, so the test counts and looks at views, not copies.
    if (countPieces(*text, "to", false) != 2) return false;
    PieceViews pieces;
    devideStringIntoViews(*text, "to", &pieces, false);
    if (!isNumber(pieces.front())) return false;
    if (!isNumber(pieces.back())) return false;
    return true;
}
