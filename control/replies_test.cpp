/*
 * Builds packets with the reply builders, turns them back into text with describeOsc and compares
 * that with a written-out line of address, type tags and values. A field that moves or changes its
 * type therefore fails by name.
 */
#include "control/replies.h"

#include <gtest/gtest.h>

#include "tests/osc_peer.h"

namespace {

TEST(RepliesTest, EachReplyCarriesItsFieldsInOrderAndType) {
    // The frame is above 2^32, so a count cut to 32 bits would show; the seconds, 272108.84, read
    // 272109 at six digits.
    const NoteReport note{"birds", "wav/lark.wav", 6000000000, 272108.84f, 270, 40};
    struct Case {
        std::vector<char> packet;
        std::string described;
    };
    // The last case passes 5000 bytes of address and expects 1024 back, which is
    // kMaxQuotedAddressBytes.
    const Case cases[] = {
        {songStatusReply({"rain", SongState::Playing, 3, -6, false, true}),
         "/quellvar/status/song ,ssifii rain playing 3 -6 0 1"},
        {songStatusReply({"wind", SongState::Ended, 10, 0, true, false}),
         "/quellvar/status/song ,ssifii wind ended 10 0 1 0"},
        {songStatusReply({"bell", SongState::Stopped, 0, -95.5f, false, false}),
         "/quellvar/status/song ,ssifii bell stopped 0 -95.5 0 0"},
        {sceneStatusReply({-3, 4, 3000000000, 136054.42f}),
         "/quellvar/status/scene ,fihf -3 4 3000000000 136054"},
        {statusEndReply(), "/quellvar/status/end ,"},
        {noteReply(note), "/quellvar/note ,sshfii birds wav/lark.wav 6000000000 272109 270 40"},
        {refusedReply(note, "no free channel"),
         "/quellvar/refused ,sshfiis birds wav/lark.wav 6000000000 272109 270 40 no free channel"},
        {errorReply("/quellvar/x", "unknown address"),
         "/quellvar/error ,ss /quellvar/x unknown address"},
        {errorReply(std::string(5000, 'a'), "unknown address"),
         "/quellvar/error ,ss " + std::string(1024, 'a') + " unknown address"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describeOsc(c.packet), c.described);
        // OSC pads strings to four bytes, so another size means lost padding.
        EXPECT_EQ(c.packet.size() % 4, 0u);
    }
}

}  // namespace
