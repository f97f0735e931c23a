#include "driver/service_notifier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/notify_socket.h"
#include "tests/temp_dir.h"

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kBound{30000};
constexpr milliseconds kWatchdog{100};

// The stream and the scene, as the test sets them.
std::atomic<std::int64_t> frames{0};
std::atomic<int> songs{3};
std::int64_t fakeFrames() { return frames; }
std::string fakeSummary() { return std::to_string(songs) + " songs"; }

// The notifier in a service asking for a watchdog, for one test.
class ServiceNotifierTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(manager.ok());
        setenv("NOTIFY_SOCKET", dir.file("notify").c_str(), 1);
        setenv("WATCHDOG_USEC", std::to_string(kWatchdog.count() * 1000).c_str(), 1);
        frames = 0;
        songs = 3;
        prepareServiceNotifier({fakeFrames, fakeSummary});
    }
    void TearDown() override {
        stopServiceNotifier();
        unsetenv("NOTIFY_SOCKET");
        unsetenv("WATCHDOG_USEC");
    }

    TempDir dir;
    NotifySocket manager{dir.file("notify")};
};

TEST_F(ServiceNotifierTest, StartUpBeatsWhileTheStreamMovesAndReadyWaitsForTheScene) {
    frames = 512;  // the clock runs: start-up decodes while the mixer mixes
    startServiceNotifier();
    std::vector<std::string> seen;
    ASSERT_TRUE(manager.waitFor("WATCHDOG=1", kBound, &seen));
    for (const std::string& message : seen) EXPECT_FALSE(messageHolds(message, "READY=1"));

    // A stream held still: once the beat of its last frames has gone, no more.
    manager.beatsWithin(2 * kWatchdog);
    EXPECT_TRUE(manager.beatsWithin(6 * kWatchdog).empty());

    frames = 1024;
    tellServiceReady();
    seen.clear();
    ASSERT_TRUE(manager.waitFor("READY=1", kBound, &seen));
    EXPECT_TRUE(messageHolds(seen.back(), "STATUS=3 songs"));

    songs = 2;
    EXPECT_TRUE(manager.waitFor("STATUS=2 songs", kBound));
    tellServiceStopping();
    EXPECT_TRUE(manager.waitFor("STOPPING=1", kBound));
    // The stream moves through a fade out: the watchdog beats on, and no status follows.
    frames = 2048;
    seen.clear();
    EXPECT_TRUE(manager.waitFor("WATCHDOG=1", kBound, &seen));
    songs = 1;
    frames = 4096;
    seen.clear();
    EXPECT_TRUE(manager.waitFor("WATCHDOG=1", kBound, &seen));
    for (const std::string& message : seen) EXPECT_FALSE(messageHolds(message, "STATUS=1 songs"));
}

}  // namespace
