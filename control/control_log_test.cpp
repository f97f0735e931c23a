/*
 * Checks the log against real files in a temporary directory: the exact bytes after a write, the
 * way back through readReplayFile, and the error text when opening fails. The commands logged come
 * out of decodeCommand instead of being filled in by hand.
 */
#include "control/control_log.h"

#include <gtest/gtest.h>

#include "control/replay.h"
#include "tests/temp_dir.h"

namespace {

// EXPECT_TRUE rather than ASSERT_TRUE, which cannot be used in a function that returns a value; a
// refused command fails the test with its reason.
Command decoded(const std::string& address, const std::vector<Argument>& arguments = {}) {
    Command command;
    std::string reason;
    EXPECT_TRUE(decodeCommand(address, arguments, &command, &reason)) << reason;
    return command;
}

TEST(ControlLogTest, EachLineIsInTheFileAsSoonAsItIsWritten) {
    TempDir dir;
    dir.write("control.log", "0 /quellvar/reload\n");  // a log of an earlier run: appended to
    std::string error;
    std::unique_ptr<ControlLog> log = ControlLog::open(dir.file("control.log"), &error);
    ASSERT_NE(log, nullptr) << error;
    EXPECT_TRUE(log->write(1024, decoded("/quellvar/song/birds/mute")));
    // The log is still open here, so closing it cannot be what brought the line to the file.
    EXPECT_EQ(fileBytes(dir.file("control.log")),
              "0 /quellvar/reload\n1024 /quellvar/song/birds/mute\n");
    EXPECT_TRUE(log->write(661500, decoded("/quellvar/gain", {{'f', -12, ""}, {'f', 2.5, ""}})));
    EXPECT_EQ(fileBytes(dir.file("control.log")),
              "0 /quellvar/reload\n1024 /quellvar/song/birds/mute\n"
              "661500 /quellvar/gain -12 2.5\n");
    EXPECT_EQ(log->failure(), 0);
}

TEST(ControlLogTest, ALogIsReplayedAsTheSameCommandsOnTheSameFrames) {
    // 1.0f / 3 and 0.1f have no exact decimal form, two commands share frame 512, and the last
    // frames do not fit in 32 bits.
    const std::vector<std::pair<std::int64_t, Command>> written = {
        {0, decoded("/quellvar/song/{rain,wind}/gain", {{'f', -95.75, ""}, {'f', 1e-7, ""}})},
        {512, decoded("/quellvar/song/rain/solo")},
        {512, decoded("/quellvar/gain", {{'f', 1.0f / 3, ""}})},
        {1000000000000, decoded("/quellvar/fade_out", {{'f', 0.1f, ""}})},
        {1000000000001, decoded("/quellvar/quit")},
    };
    TempDir dir;
    std::string error;
    {
        // The log ends with this block, so its descriptor is closed before the file is read back.
        std::unique_ptr<ControlLog> log = ControlLog::open(dir.file("control.log"), &error);
        ASSERT_NE(log, nullptr) << error;
        for (const auto& [frame, command] : written) EXPECT_TRUE(log->write(frame, command));
    }
    std::vector<ReplayEntry> entries;
    ASSERT_TRUE(readReplayFile(dir.file("control.log"), 44100, &entries, &error)) << error;
    ASSERT_EQ(entries.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(entries[i].frame, written[i].first);
        EXPECT_EQ(entries[i].command, written[i].second) << formatCommand(entries[i].command);
        EXPECT_EQ(entries[i].line, int(i) + 1);
    }
}

TEST(ControlLogTest, SaysWhyALogCannotBeOpened) {
    TempDir dir;
    std::string error;
    EXPECT_EQ(ControlLog::open(dir.file("no/such/folder/control.log"), &error), nullptr);
    // O_CREAT makes a missing file but not the folders on the way to it.
    EXPECT_EQ(error, "cannot open the control log " + dir.file("no/such/folder/control.log") +
                         ": No such file or directory");
}

}  // namespace
