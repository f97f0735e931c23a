// A live run that records into a named pipe: no reader holds up the start, the mix or the stop,
// and the reader that comes late gets the mix as it then plays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

// A tone on every half second, and a song of ten one-second passes that says when they are over.
void writeScene(const TempDir& dir) {
    ASSERT_TRUE(writeWav(dir.file("tone.wav"), sineWave(440, 300)));
    dir.write("playlist.txt",
              "tone = (_main = (t, 200); _param = (_infinite, 0, 100); t = \"tone.wav\";);\n"
              "ten = (_main = w; _param = (10, 0, 100); w = 1000;);\n");
}

// Opens the pipe for reading without blocking; reads until bytes came or the bound passed.
std::string readFromPipe(int descriptor, std::size_t bytes) {
    std::string got;
    char buffer[65536];
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (got.size() < bytes && std::chrono::steady_clock::now() < bound) {
        pollfd ready = {descriptor, POLLIN, 0};
        poll(&ready, 1, 100);
        const ssize_t count = read(descriptor, buffer, sizeof buffer);
        if (count > 0) got.append(buffer, std::size_t(count));
    }
    return got;
}

int loudestSample(const std::string& bytes) {
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    int loudest = 0;
    for (std::int16_t sample : samples) loudest = std::max(loudest, std::abs(int(sample)));
    return loudest;
}

TEST(PipeRecordTest, APipeWithNoReaderForTenSecondsThenAReaderPlaysThrough) {
    TempDir dir;
    writeScene(dir);
    const std::string fifo = dir.file("snapfifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start({"--record", fifo}));
    ASSERT_TRUE(program.waitForErrorText("quellvar: waiting for a reader of " + fifo +
                                         "; the scene plays on\n"))
        << program.errorOutput();
    ASSERT_TRUE(program.waitForLine("ten done")) << joinLines(program.lines());

    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_NE(reader, -1);
    const std::string got = readFromPipe(reader, 22050 * 4);  // a second of the mix
    EXPECT_GE(got.size(), 22050u * 4);
    EXPECT_GT(loudestSample(got), 4000);  // the tone, as it plays now
    ASSERT_TRUE(program.waitForErrorText("quellvar: a reader takes the mix from " + fifo + ": "))
        << program.errorOutput();
    program.write("q\n");
    EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
    close(reader);

    // The lines of any run, and on standard error only what the pipe had to say: at least the ten
    // seconds went unread.
    std::vector<std::string> lines = program.lines();
    for (std::string& line : lines) {
        if (isHaltingLine(line)) line = shutdownLines(0)[1];
    }
    expectRunLines(
        lines,
        {"playing infinite time(s) of \"tone\"", "playing 10 time(s) of \"ten\"", "ten done"}, [] {
            std::vector<std::string> tail = shutdownLines(0);
            tail.insert(tail.begin() + 1, "tone done");
            return tail;
        }());
    const std::string err = program.errorOutput();
    const std::string unread = "went unread before it\n";
    ASSERT_NE(err.find(unread), std::string::npos) << err;
    const std::size_t seconds = err.rfind("frames (", err.find(unread)) + 8;
    EXPECT_GE(std::stod(err.substr(seconds)), 9.0) << err;
}

// q ends the run at once whether nobody reads, a reader reads, or a reader holds the pipe open
// and has stopped reading, so that the pipe is full.
TEST(PipeRecordTest, QuitEndsTheRunWhateverTheReaderDoes) {
    enum Reader { kNone, kReading, kStalled };
    for (Reader reader : {kNone, kReading, kStalled}) {
        SCOPED_TRACE(reader);
        TempDir dir;
        writeScene(dir);
        const std::string fifo = dir.file("snapfifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        ProgramRunner program(dir.path());
        ASSERT_TRUE(program.start({"--record", fifo}));
        ASSERT_TRUE(program.waitForErrorText("waiting for a reader")) << program.errorOutput();
        int descriptor = -1;
        if (reader != kNone) {
            descriptor = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_NE(descriptor, -1);
            readFromPipe(descriptor, 4096);
            ASSERT_TRUE(program.waitForErrorText("a reader takes the mix"))
                << program.errorOutput();
        }
        if (reader == kReading) readFromPipe(descriptor, 22050 * 4);
        if (reader == kStalled) {
            // Full, and then some: the writer has waited for room and found none.
            ASSERT_TRUE(program.waitForErrorText("stopped reading; waiting for the next"))
                << program.errorOutput();
        }
        program.write("q\n");
        EXPECT_EQ(program.waitForExit(std::chrono::seconds(10)), 0) << program.errorOutput();
        if (descriptor != -1) close(descriptor);
    }
}

}  // namespace
