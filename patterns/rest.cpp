/*
 * Turns rest texts into lengths when the tree grows and waits them out against the song's logical
 * time when it plays; positions mean nothing to a silence and are ignored.
 */
#include "patterns/rest.h"

#include "grammar/expression_parser.h"
#include "patterns/song_time.h"

Rest::Rest() : msec(0) {}

Rest::Rest(std::string* text) : Pattern(text), msec(0) {}

Rest::~Rest() {}

bool Rest::growTree() {
    msec = restLength(text);
    return true;
}

void Rest::play() { waitLogical(msec); }

void Rest::setPosition4Note(short, unsigned char) {}

RandomRest::RandomRest() : minMsec(0), maxMsec(0) {}

RandomRest::RandomRest(std::string* text) : Rest(text), minMsec(0), maxMsec(0) {}

RandomRest::~RandomRest() {}

bool RandomRest::growTree() {
    randomRestBounds(text, &minMsec, &maxMsec);
    return true;
}

void RandomRest::play() {
    msec = static_cast<unsigned int>(rng.GetRandom(minMsec, maxMsec));
    // Waiting looks at this flag only before full slices, so without this test a stopped rest
    // under 500 ms would still be waited out.
    if (playStopped()) return;
    Rest::play();
}

void RandomRest::setPosition4Note(short, unsigned char) {}
