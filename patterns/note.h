// Note: starts one sound file on a free mixer channel at the song's position and returns at once.
// The start goes through the play clock (play_clock.h), stamped with the song's time.
#pragma once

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
