// The service manager's side of a unit of Type=notify: the test binds the notification socket (a
// datagram socket named by NOTIFY_SOCKET) and asks for a watchdog (WATCHDOG_USEC), as the manager
// does, and runs the real program. Its device is SDL's disk driver writing into a named pipe that
// the test reads: while the test reads, the mixer mixes; when the test stops reading, the pipe
// fills and the mixer is held still, as by a device that takes no more samples.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/notify_socket.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The device: reads the pipe the disk driver writes, while flowing.
class PipeDevice {
public:
    explicit PipeDevice(const std::string& path) {
        made = mkfifo(path.c_str(), 0600) == 0;
        // Opened first, without waiting, so that the driver's opening finds its reader.
        fd = made ? open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        reader = std::thread([this] { read(); });
    }
    ~PipeDevice() {
        done = true;
        reader.join();
        if (fd >= 0) close(fd);
    }
    bool ok() const { return fd >= 0; }
    void setFlowing(bool on) { flowing = on; }

private:
    void read() {
        char bytes[65536];
        while (!done) {
            if (!flowing || fd < 0) {
                std::this_thread::sleep_for(milliseconds(5));
                continue;
            }
            pollfd ready = {fd, POLLIN, 0};
            if (poll(&ready, 1, 20) == 1) {
                ssize_t ignored = ::read(fd, bytes, sizeof bytes);
                (void)ignored;
            }
        }
    }

    bool made = false;
    int fd = -1;
    std::atomic<bool> flowing{true};
    std::atomic<bool> done{false};
    std::thread reader;
};

TEST(ServiceNotifyTest, TheManagerHearsReadyStatusBeatsOnlyWhileTheStreamMovesAndStopping) {
    TempDir dir;
    ASSERT_TRUE(writeWav(dir.file("tick.wav"), sineWave(880, 30)));
    ASSERT_TRUE(writeWav(dir.file("long.wav"), sineWave(440, 2000)));
    // Song f starts 16 long notes on the first frame, as e starts its tick there: the mixer
    // refuses one of the 17, and none later while e's ticks take the slot f left.
    std::string chord;
    for (int i = 0; i < 16; ++i) chord += "long, ";
    dir.write("playlist.txt",
              "e = (_main = (tick, 200); _param = (_infinite, 0, 100); tick = \"tick.wav\";);\n"
              "f = (_main = (" +
                  chord + "60000); _param = (_infinite, 90, 100); long = \"long.wav\";);\n");
    NotifySocket manager(dir.file("notify"));
    ASSERT_TRUE(manager.ok());
    PipeDevice device(dir.file("device"));
    ASSERT_TRUE(device.ok());

    constexpr milliseconds kWatchdog{200};
    ProgramRunner program(dir.path());
    program.setEnv("NOTIFY_SOCKET", dir.file("notify"));
    program.setEnv("WATCHDOG_USEC", std::to_string(kWatchdog.count() * 1000));
    program.setEnv("SDL_AUDIODRIVER", "disk");
    program.setEnv("SDL_DISKAUDIOFILE", dir.file("device"));
    // A buffer of 512 frames at 22050 Hz lasts 23 ms: about real time.
    program.setEnv("SDL_DISKAUDIODELAY", "20");
    ASSERT_TRUE(program.start({"playlist.txt"}));

    std::vector<std::string> seen;
    ASSERT_TRUE(manager.waitFor("READY=1", kLineBound, &seen)) << program.errorOutput();
    // Ready comes with the scene's summary, which follows the refusal when it came later.
    const std::string refused = "STATUS=2 songs playing, 1 note refused";
    if (!messageHolds(seen.back(), refused)) {
        EXPECT_TRUE(messageHolds(seen.back(), "STATUS=2 songs playing, 0 notes refused"))
            << seen.back();
        EXPECT_TRUE(manager.waitFor(refused, kLineBound)) << joinLines(program.lines());
    }

    {
        SCOPED_TRACE("playing");
        // Beats at half the asked period: the median gap between them, which a loaded machine's
        // late wake-ups do not move, lies within a factor of two of it.
        const std::vector<Clock::time_point> moments = manager.beatsWithin(milliseconds(2000));
        ASSERT_GE(moments.size(), 5u);
        std::vector<double> gaps;
        for (std::size_t i = 1; i < moments.size(); ++i) {
            gaps.push_back(
                std::chrono::duration<double, std::milli>(moments[i] - moments[i - 1]).count());
        }
        std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
        const double median = gaps[gaps.size() / 2];
        EXPECT_GT(median, kWatchdog.count() / 4.0);
        EXPECT_LT(median, kWatchdog.count() * 1.0);
    }
    {
        SCOPED_TRACE("held still");
        device.setFlowing(false);
        // Once the pipe is full the mixer waits on its write: the beats stop within a bound...
        const auto deadline = Clock::now() + kLineBound;
        while (!manager.beatsWithin(3 * kWatchdog).empty()) {
            ASSERT_LT(Clock::now(), deadline) << "the beats went on with the mixer held still";
        }
        // ...and stay away for many periods while the program runs on.
        EXPECT_TRUE(manager.beatsWithin(8 * kWatchdog).empty());
        EXPECT_TRUE(program.running());
    }
    {
        SCOPED_TRACE("flowing again");
        device.setFlowing(true);
        EXPECT_TRUE(manager.waitFor("WATCHDOG=1", kLineBound, nullptr));
    }

    program.write("q\n");
    EXPECT_TRUE(manager.waitFor("STOPPING=1", kLineBound, nullptr));
    EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
}

}  // namespace
