/*
 * Runs a table of texts through soundNamesIn and compares whole vectors, so order, duplicates and
 * empty names are checked too; SCOPED_TRACE prints the text of a failing case.
 */
#include "playlist/sound_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SoundNamesTest, NamesBetweenPairsOfQuotesEachOnceInTextOrder) {
    struct Case {
        std::string text;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"", {}},
        {"s=(_main=(a,100);a=\"x.wav\";);", {"x.wav"}},
        {"s=(_main=(\"b.wav\",a);a=(\"a.wav\":\"b.wav\"=1:2););", {"b.wav", "a.wav"}},
        {"s=(_main=\"\";a=\"c d.wav\";);", {"", "c d.wav"}},
        {"s=(_main=\"a.wav\";a=\"lone);", {"a.wav"}},  // a lone quote starts no name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(soundNamesIn(c.text), c.names);
    }
}

}  // namespace
