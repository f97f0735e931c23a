#include "sound/chunk_bank.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The bank never looks inside a chunk, so distinct objects are enough to tell entries apart.
Mix_Chunk first;
Mix_Chunk second;

TEST(ChunkBankTest, FindsOnlyTheExactName) {
    ChunkBank bank;
    std::string name = "sounds/kick.wav";
    ASSERT_TRUE(bank.assignChunk(&first, &name));
    EXPECT_EQ(bank.getChunk(&name), &first);

    // Same file for a person, different bytes for the bank: no case folding, no path clean-up,
    // and a NUL byte is part of the name rather than its end.
    const std::string others[] = {"sounds/Kick.wav",
                                  "./sounds/kick.wav",
                                  "sounds//kick.wav",
                                  "sounds/kick.wav ",
                                  std::string("sounds/kick.wav\0x", 17),
                                  "sounds/kick.wa",
                                  ""};
    for (std::string other : others) EXPECT_EQ(bank.getChunk(&other), nullptr) << other;
}

TEST(ChunkBankTest, TheFirstEntryUnderANameWins) {
    ChunkBank bank;
    std::string name = "a.wav";
    std::string other = "b.wav";
    ASSERT_TRUE(bank.assignChunk(&first, &name));
    EXPECT_FALSE(bank.assignChunk(&second, &name));
    ASSERT_TRUE(bank.assignChunk(&second, &other));

    EXPECT_EQ(bank.getChunk(&name), &first);
    EXPECT_EQ(bank.getChunk(&other), &second);
    ASSERT_EQ(bank.lst_chunk.size(), 2u);
    EXPECT_EQ(bank.lst_chunk.front().name, "a.wav");
    EXPECT_EQ(bank.lst_chunk.front().chunk, &first);
    EXPECT_EQ(bank.lst_chunk.back().name, "b.wav");
    EXPECT_EQ(bank.lst_chunk.back().chunk, &second);
}

}  // namespace
