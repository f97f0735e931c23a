// Opens SDL's audio and the mixer exactly as the program does (mixer/mixer_settings.h) for the
// tests of one fixture, and closes them afterwards.
// The test environment selects SDL's dummy driver unless a test asks for another.
#pragma once

#include <gtest/gtest.h>

#include "mixer/mixer_settings.h"

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Opens audio and the mixer, at another rate when given; false (with the SDL error added to the
// test's failure) when either cannot be opened.
bool openMixer(int rate = kDefaultMixerRate);
void closeMixer();
