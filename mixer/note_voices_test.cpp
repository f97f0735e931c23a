#include "mixer/note_voices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kChannels = 2;

// A stereo sound of frames frames at a constant level, with a chunk over them.
struct Sound {
    std::vector<std::int16_t> samples;
    Mix_Chunk chunk{};

    Sound(int frames, std::int16_t level, Uint8 volume = MIX_MAX_VOLUME)
        : samples(std::size_t(frames) * kChannels, level) {
        chunk.abuf = reinterpret_cast<Uint8*>(samples.data());
        chunk.alen = Uint32(samples.size() * sizeof(std::int16_t));
        chunk.volume = volume;
    }
};

VoiceStart startOf(const Sound& sound, int delay = 0, std::int64_t endFrame = 1000) {
    VoiceStart start;
    start.sound = &sound.chunk;
    start.delayFrames = delay;
    start.endFrame = endFrame;
    return start;
}

std::vector<std::int16_t> mixBuffer(NoteVoices& voices, int frames, std::int64_t bufferStart = 0,
                                    SongLevelling levelling = nullptr) {
    std::vector<std::int16_t> stream(std::size_t(frames) * kChannels, 0);
    voices.mix(stream.data(), frames, kChannels, bufferStart, levelling);
    return stream;
}

TEST(NoteVoicesTest, TheLowestFreeVoiceIsTakenAndFreedOnceItsSoundIsMixed) {
    auto voices = std::make_unique<NoteVoices>();
    voices->limit(3);
    Sound shortSound(10, 100), longSound(1000, 100);
    EXPECT_EQ(voices->start(startOf(shortSound)), 0);
    EXPECT_EQ(voices->start(startOf(longSound)), 1);
    EXPECT_EQ(voices->start(startOf(longSound)), 2);
    EXPECT_EQ(voices->start(startOf(longSound)), -1);  // as many as the mixer has channels
    mixBuffer(*voices, 64);                            // the short one ends in this buffer
    EXPECT_EQ(voices->sounding(), 2);
    EXPECT_FALSE(voices->plays(&shortSound.chunk));
    EXPECT_EQ(voices->start(startOf(shortSound)), 0);
    // Halting a sound frees its voices and no other.
    voices->halt(&longSound.chunk);
    EXPECT_EQ(voices->sounding(), 1);
    EXPECT_TRUE(voices->plays(&shortSound.chunk));
    EXPECT_EQ(voices->start(startOf(longSound)), 1);
    voices->halt(nullptr);
    EXPECT_EQ(voices->sounding(), 0);
}

TEST(NoteVoicesTest, ANoteBeginsOnItsFrameAndSumsClipAsTheMixersDo) {
    auto voices = std::make_unique<NoteVoices>();
    Sound loud(100, 30000), louder(100, 30000), quiet(100, -1000, 64);
    voices->start(startOf(loud, 5));
    voices->start(startOf(louder, 7));
    voices->start(startOf(quiet, 3));
    const std::vector<std::int16_t> mixed = mixBuffer(*voices, 8);
    // In the order of the voices: the two loud ones clip first, and the quiet one (at half its
    // chunk's volume) is taken from the clipped sum.
    const std::int16_t expected[8] = {0, 0, 0, -500, -500, 29500, 29500, 32267};
    for (int frame = 0; frame < 8; ++frame) {
        EXPECT_EQ(mixed[std::size_t(frame) * 2], expected[frame]) << frame;
        EXPECT_EQ(mixed[std::size_t(frame) * 2 + 1], expected[frame]) << frame;
    }
    // Each note runs on into the next buffer from where it left off, to its last frame.
    const std::vector<std::int16_t> next = mixBuffer(*voices, 200, 8);
    EXPECT_EQ(next[2 * (102 - 8)], 32267);  // quiet's last frame
    EXPECT_EQ(next[2 * (103 - 8)], 32767);
    EXPECT_EQ(next[2 * (105 - 8)], 30000);  // louder alone
    EXPECT_EQ(next[2 * (107 - 8)], 0);
    EXPECT_EQ(voices->sounding(), 0);
}

std::int64_t levelledFrom = -1;
void halve(int song, std::int16_t* samples, int count, int channels, std::int64_t firstFrame) {
    if (song != 4) return;
    if (levelledFrom < 0) levelledFrom = firstFrame;
    for (int i = 0; i < count * channels; ++i) samples[i] = std::int16_t(samples[i] / 2);
}

TEST(NoteVoicesTest, ASongsLevelIsGivenFromTheNotesFirstFrameAndRingingCountsByEndFrame) {
    auto voices = std::make_unique<NoteVoices>();
    Sound sound(50, 1000);
    VoiceStart levelled = startOf(sound, 10, 1010 + 50);
    levelled.song = 4;
    voices->start(levelled);
    voices->start(startOf(sound, 0, 1000 + 50));
    EXPECT_EQ(voices->ringingAt(1049), 2);
    EXPECT_EQ(voices->ringingAt(1050), 1);
    EXPECT_EQ(voices->ringingAt(1060), 0);
    const std::vector<std::int16_t> mixed = mixBuffer(*voices, 64, 1000, halve);
    EXPECT_EQ(levelledFrom, 1010);
    EXPECT_EQ(mixed[2 * 5], 1000);
    EXPECT_EQ(mixed[2 * 20], 1500);
    EXPECT_EQ(mixed[2 * 55], 500);
}

}  // namespace
