#include "mixer/scene_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SceneNamesTest, PassingNamesAreReadUntilManyLaterOnesHaveComeAndLeaveKeptNamesAlone) {
    const std::uint32_t sound = sceneName("wav/rain.wav");
    const std::uint32_t first = passingSceneName("/quellvar/gain -3");
    const std::uint32_t second = passingSceneName("/quellvar/gain -3");  // a number each time
    EXPECT_NE(first, second);
    EXPECT_NE(first, sound);
    EXPECT_EQ(sceneNameText(first), "/quellvar/gain -3");
    // A fader's stream of levels: every one readable while it is recent, the oldest forgotten
    // once the table has gone round, so that the table never grows.
    std::uint32_t last = second;
    for (std::uint32_t i = 1; i < kPassingNames; ++i) {
        last = passingSceneName("/quellvar/song/rain/gain " + std::to_string(i));
        ASSERT_EQ(sceneNameText(last), "/quellvar/song/rain/gain " + std::to_string(i));
    }
    EXPECT_EQ(sceneNameText(first), "");
    EXPECT_EQ(sceneNameText(second), "/quellvar/gain -3");
    EXPECT_EQ(sceneNameText(last), "/quellvar/song/rain/gain " + std::to_string(kPassingNames - 1));
    EXPECT_EQ(sceneNameText(sound), "wav/rain.wav");
    EXPECT_EQ(sceneName("wav/rain.wav"), sound);
}

}  // namespace
