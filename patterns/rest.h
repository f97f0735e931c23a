// Rest and RandomRest: silences that give a song its timing. A rest waits in slices of 500 ms,
// testing the stop flag before each full slice, against the song's logical time (song_time.h),
// so oversleeping never accumulates.
#pragma once

#include <string>

#include "patterns/crand.h"
#include "patterns/pattern.h"

class Rest : public Pattern {
public:
    Rest();
    explicit Rest(std::string* text);
    ~Rest() override;

    bool growTree() override;
    void play() override;
    void setPosition4Note(short angle, unsigned char distance) override;

    unsigned int getMsec() const { return msec; }

protected:
    unsigned int msec;  // length in milliseconds; for a random rest, the last drawn length
};

class RandomRest : public Rest {
public:
    RandomRest();
    explicit RandomRest(std::string* text);
    ~RandomRest() override;

    bool growTree() override;
    void play() override;
    void setPosition4Note(short angle, unsigned char distance) override;

    int getMinMsec() const { return minMsec; }
    int getMaxMsec() const { return maxMsec; }

protected:
    int minMsec;  // never greater than maxMsec once grown
    int maxMsec;
    CRand rng;  // draws from the generator of the thread that plays this rest
};
