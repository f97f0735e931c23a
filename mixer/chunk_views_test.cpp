#include "mixer/chunk_views.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

constexpr int kFrameBytes = 4;  // 16-bit stereo
constexpr int kLeadFrames = 1536;

// A sound as the loader leaves it: lead silence, then its frames, with a chunk over its frames.
struct PaddedSound {
    std::vector<Uint8> bytes;
    Mix_Chunk chunk{};

    explicit PaddedSound(int frames, Uint8 fill = 0x5a)
        : bytes(std::size_t(kLeadFrames + frames) * kFrameBytes, 0) {
        std::memset(bytes.data() + kLeadFrames * kFrameBytes, fill, std::size_t(frames) * 4);
        chunk.abuf = bytes.data() + kLeadFrames * kFrameBytes;
        chunk.alen = Uint32(frames) * kFrameBytes;
        chunk.volume = 100;
    }
};

TEST(ChunkViewsTest, AViewStartsTheSameSamplesLeadFramesEarlier) {
    PaddedSound sound(300);
    for (int lead : {0, 1, 511, 777, kLeadFrames}) {
        const ChunkView view = viewBefore(sound.chunk, lead, kFrameBytes);
        EXPECT_EQ(view.begin, sound.bytes.data() + (kLeadFrames - lead) * kFrameBytes) << lead;
        ASSERT_EQ(view.bytes, sound.chunk.alen + Uint32(lead) * kFrameBytes) << lead;
        // lead frames of silence, then the sound itself, byte for byte.
        const std::vector<Uint8> seen(view.begin, view.begin + view.bytes);
        EXPECT_EQ(std::vector<Uint8>(seen.begin(), seen.begin() + lead * kFrameBytes),
                  std::vector<Uint8>(std::size_t(lead) * kFrameBytes, 0))
            << lead;
        EXPECT_EQ(0,
                  std::memcmp(view.begin + lead * kFrameBytes, sound.chunk.abuf, sound.chunk.alen))
            << lead;
    }
}

// A mixer of a few channels that plays whatever it is handed on the first free channel, as
// Mix_PlayChannelTimed(-1, ...) does; a test ends a channel by clearing it.
constexpr int kChannels = 16;
Mix_Chunk* channels[kChannels + 1];
int channelCount = kChannels;
std::vector<int> halted;

Mix_Chunk* channelChunk(int channel) {
    return channel >= 0 && channel < channelCount ? channels[channel] : nullptr;
}
void haltChannel(int channel) {
    halted.push_back(channel);
    channels[channel] = nullptr;
}
int playOnFreeChannel(Mix_Chunk* chunk) {
    for (int channel = 0; channel < channelCount; ++channel) {
        if (channels[channel] != nullptr) continue;
        channels[channel] = chunk;
        return channel;
    }
    return -1;
}

class ChunkRecordPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (Mix_Chunk*& chunk : channels) chunk = nullptr;
        channelCount = kChannels;
        halted.clear();
    }

    ChunkRecordPool pool{kChannels + 1, channelChunk, haltChannel};

    // Starts sound as a note does: a spare view handed to the mixer, ringing until endFrame; the
    // channel, or -1.
    int start(const PaddedSound& sound, int lead = 0, std::int64_t endFrame = 1000000) {
        Mix_Chunk* record = pool.spareView(sound.chunk, lead, kFrameBytes);
        if (record == nullptr) return -2;
        const int channel = playOnFreeChannel(record);
        if (channel >= 0) pool.started(record, channel, &sound.chunk, endFrame);
        return channel;
    }
};

TEST_F(ChunkRecordPoolTest, ASpareIsLeftWhenEveryChannelPlaysSoTheMixerRefuses) {
    PaddedSound sound(100);
    std::set<Mix_Chunk*> playing;
    for (int i = 0; i < kChannels; ++i) {
        ASSERT_EQ(start(sound, i), i);
        EXPECT_EQ(channels[i]->volume, 100);
        playing.insert(channels[i]);
    }
    EXPECT_EQ(playing.size(), std::size_t(kChannels)) << "a record is on two channels";
    EXPECT_EQ(pool.inUse(), kChannels);
    // The 17th: a spare record reaches the mixer, which refuses it itself.
    Mix_Chunk* spare = pool.spareView(sound.chunk, 0, kFrameBytes);
    ASSERT_NE(spare, nullptr);
    EXPECT_EQ(playing.count(spare), 0u);
    EXPECT_EQ(playOnFreeChannel(spare), -1);
    // A channel that ended frees its record, and the next start takes it.
    channels[5] = nullptr;
    EXPECT_EQ(start(sound), 5);
    EXPECT_EQ(pool.inUse(), kChannels);
}

TEST_F(ChunkRecordPoolTest, RecordsRotateAndAreFreeOnceTheirChannelMovesOn) {
    PaddedSound sound(100);
    std::vector<Mix_Chunk*> handed;
    for (int i = 0; i < kChannels + 1; ++i)
        handed.push_back(pool.spareView(sound.chunk, 0, kFrameBytes));
    EXPECT_EQ(std::set<Mix_Chunk*>(handed.begin(), handed.end()).size(), handed.size())
        << "unstarted spares should still rotate over every record";
    EXPECT_EQ(pool.spareView(sound.chunk, 0, kFrameBytes), handed[0]);

    ASSERT_EQ(start(sound), 0);
    Mix_Chunk* first = channels[0];
    channels[0] = nullptr;  // ended, then the channel plays another chunk
    ASSERT_EQ(start(sound), 0);
    EXPECT_NE(channels[0], first);
    EXPECT_EQ(pool.inUse(), 1);  // the first record's channel now plays another one
}

TEST_F(ChunkRecordPoolTest, NoSpareWhenMoreChannelsPlayThanThePoolHolds) {
    channelCount = kChannels + 1;
    PaddedSound sound(100);
    for (int i = 0; i < kChannels + 1; ++i) ASSERT_EQ(start(sound), i);
    EXPECT_EQ(pool.spareView(sound.chunk, 0, kFrameBytes), nullptr);
}

TEST_F(ChunkRecordPoolTest, HaltingASoundsViewsLeavesOtherSoundsPlaying) {
    PaddedSound a(100), b(100);
    for (int i = 0; i < 6; ++i) ASSERT_EQ(start(i % 2 == 0 ? a : b), i);
    channels[2] = nullptr;  // one of a's views has ended already
    pool.haltViewsOf(&a.chunk);
    EXPECT_EQ(halted, (std::vector<int>{0, 4}));
    for (int i : {1, 3, 5}) EXPECT_NE(channels[i], nullptr) << i;
    EXPECT_EQ(pool.inUse(), 3);
}

TEST_F(ChunkRecordPoolTest, ANoteRingsUntilItsEndFrameOrUntilItsChannelStopsPlayingIt) {
    PaddedSound sound(100);
    ASSERT_EQ(start(sound, 0, 100), 0);
    ASSERT_EQ(start(sound, 0, 200), 1);
    ASSERT_EQ(start(sound, 0, 300), 2);
    EXPECT_EQ(pool.ringingAt(0), 3);
    EXPECT_EQ(pool.ringingAt(99), 3);
    EXPECT_EQ(pool.ringingAt(100), 2);  // its channel plays on to the end of the buffer
    channels[2] = nullptr;              // halted long before its end
    EXPECT_EQ(pool.ringingAt(150), 1);
    // The record of a note that stopped, handed out again before the count looked: counted once.
    Mix_Chunk* second = channels[1];
    channels[1] = nullptr;
    for (int i = 3; i < kChannels + 1; ++i) {
        ASSERT_NE(pool.spareView(sound.chunk, 0, kFrameBytes), nullptr);
    }
    ASSERT_EQ(start(sound, 0, 500), 1);
    ASSERT_EQ(channels[1], second);
    EXPECT_EQ(pool.ringingAt(150), 1);
    EXPECT_EQ(pool.ringingAt(500), 0);
}

}  // namespace
