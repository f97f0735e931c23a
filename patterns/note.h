// Note: starts one sound file on a free mixer channel at the song's position and returns at once.
#pragma once

#include <cstdint>
#include <string>

#include "patterns/pattern.h"
#include "sound/simple_sound.h"

class Note : public Pattern {
public:
    Note();
    explicit Note(std::string* text);
    ~Note() override;

    bool growTree() override;
    void play() override;
    void setPosition4Note(short angle, unsigned char distance) override;

    const SimpleSound& getSound() const { return sound; }

protected:
    SimpleSound sound;  // the sample and its position
};

// Called, when not null, by every note whose sample started, with the rest clock's time just after
// the start; it lets benchmarks measure onsets against the song's beat. Null by default; set it
// before any player thread starts.
extern void (*noteStartHook)(std::uint64_t startMicros);

// True when *text holds exactly two double quotes.
bool isNote(std::string* text);
