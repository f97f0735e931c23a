// The recipe for several rooms, played through on the loopback: a Snapcast server reading the
// program's mix from a named pipe, and two clients, the rooms, writing what they play to files.
// Each room's file holds the scene's very samples, the same in both and in order, through a
// restart of the server under the running program and a restart of the program.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/audio_analysis.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"

namespace {

constexpr int kRate = 48000;  // the server's default sample format: 48000:16:2
constexpr std::size_t kFrameBytes = 4;
// The pieces of a room's file looked for in the scene: short, so that a client's short dropout
// (silence it plays when its data comes late, on a busy machine) or a correction of its time
// spoils few of them.
constexpr std::size_t kWindowFrames = kRate / 100;

std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t at = 0;
    while (at <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', at), folders.size());
        const std::string candidate = folders.substr(at, end - at) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return "";
}

// A port of the loopback free now, as the system picks one.
int freePort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(probe);
        return 0;
    }
    close(probe);
    return ntohs(address.sin_port);
}

std::string sceneFolder() {
    const std::string binary = QUELLVAR_BINARY;
    return binary.substr(0, binary.rfind('/')) + "/examples/scene";
}

// Waits until the file at path holds at least bytes; false when the bound passed first.
bool waitForFileSize(const std::string& path, long bytes) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (fileSize(path) < bytes) {
        if (std::chrono::steady_clock::now() > bound) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Where the windows of a room's file lie in the reference: the reference frame of each window
// that is found there exactly, in the file's order, and how many sounding windows were not.
struct Matches {
    std::vector<std::size_t> at;
    int missed = 0;
};

Matches matchWindows(const std::string& room, const std::string& reference) {
    Matches matches;
    const std::size_t window = kWindowFrames * kFrameBytes;
    for (std::size_t offset = 0; offset + window <= room.size(); offset += window) {
        const std::string piece = room.substr(offset, window);
        if (piece.find_first_not_of('\0') == std::string::npos) continue;  // silence
        const auto found =
            std::search(reference.begin(), reference.end(),
                        std::boyer_moore_horspool_searcher(piece.begin(), piece.end()));
        if (found == reference.end()) {
            ++matches.missed;
        } else {
            matches.at.push_back(std::size_t(found - reference.begin()) / kFrameBytes);
        }
    }
    return matches;
}

// The runs of matches, one per run of the program: a new one where the scene starts again, more
// than a second back.
std::vector<std::vector<std::size_t>> runsOf(const std::vector<std::size_t>& at) {
    std::vector<std::vector<std::size_t>> runs;
    for (std::size_t i = 0; i < at.size(); ++i) {
        if (i == 0 || at[i] + std::size_t(kRate) < at[i - 1]) runs.emplace_back();
        runs.back().push_back(at[i]);
    }
    return runs;
}

class SnapcastChain {
public:
    SnapcastChain(const TempDir& dir, const std::string& server, const std::string& client)
        : dir(dir), serverBinary(server), clientBinary(client) {
        streamPort = freePort();
        const int controlPort = freePort();
        const int httpPort = freePort();
        mkdir(dir.file("server").c_str(), 0700);
        dir.write(
            "snapserver.conf",
            "[server]\ndatadir = " + dir.file("server") +
                "\n[http]\nbind_to_address = 127.0.0.1\nport = " + std::to_string(httpPort) +
                "\n[tcp]\nbind_to_address = 127.0.0.1\nport = " + std::to_string(controlPort) +
                "\n[stream]\nbind_to_address = 127.0.0.1\nport = " + std::to_string(streamPort) +
                "\nsource = pipe://" + dir.file("snapfifo") +
                "?name=scene&mode=read\ncodec = pcm\n[logging]\nsink = stderr\n");
    }

    void startServer() {
        server = std::make_unique<ProgramRunner>(dir.path());
        ASSERT_TRUE(server->startAsService({serverBinary, "-c", dir.file("snapserver.conf")}));
    }
    void stopServer() {
        server->sendSignal(SIGTERM);
        EXPECT_NE(server->waitForExit(), kNoExit);
    }
    void startRoom(const std::string& name) {
        rooms.push_back(std::make_unique<ProgramRunner>(dir.path()));
        ASSERT_TRUE(rooms.back()->startAsService(
            {clientBinary, "-h", "127.0.0.1", "-p", std::to_string(streamPort), "--hostID", name,
             "--player", "file:filename=" + dir.file(name + ".raw") + ",mode=a", "--mixer", "none",
             "--logsink", "null"}));
    }
    void stopAll() {
        for (auto& room : rooms) {
            room->sendSignal(SIGTERM);
            EXPECT_NE(room->waitForExit(), kNoExit);
        }
        stopServer();
    }

private:
    const TempDir& dir;
    const std::string serverBinary;
    const std::string clientBinary;
    int streamPort = 0;
    std::unique_ptr<ProgramRunner> server;
    std::vector<std::unique_ptr<ProgramRunner>> rooms;
};

TEST(MultiRoomTest, TwoRoomsHoldTheScenesSamplesThroughRestartsOfServerAndProgram) {
    const std::string server = findProgram("snapserver");
    const std::string client = findProgram("snapclient");
    if (server.empty() || client.empty()) {
        GTEST_SKIP() << "snapserver and snapclient are not installed (scripts/setup installs them)";
    }
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // The rooms play in real time; under a sanitizer, in its unoptimised build beside the rest of
    // the tests, the program mixes too slowly for the server's pace, and a room falls silent.
    // The pipe's code is checked under both sanitizers by the pipe recording's tests.
    GTEST_SKIP() << "a real-time chain: a sanitizer slows the mix below the server's pace";
#endif
    TempDir dir;
    const std::string fifo = dir.file("snapfifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string playlist = sceneFolder() + "/playlist.txt";
    const std::vector<std::string> play = {"--seed",   "3",  "--rate", "48000",
                                           "--record", fifo, playlist};

    // The scene's samples: a live run is the same mix, frame for frame, as its render.
    ProgramRunner render(dir.path());
    ASSERT_EQ(render.runToEnd({"--seed", "3", "--rate", "48000", "--render", dir.file("ref.raw"),
                               "--length", "60s", playlist}),
              0)
        << render.errorOutput();
    const std::string reference = fileBytes(dir.file("ref.raw"));

    SnapcastChain chain(dir, server, client);
    chain.startServer();
    chain.startRoom("room1");
    chain.startRoom("room2");
    const long second = long(kRate * kFrameBytes);
    auto playFor = [&](long seconds) {
        const long target = fileSize(dir.file("room1.raw")) + seconds * second;
        ASSERT_TRUE(waitForFileSize(dir.file("room1.raw"), target));
        ASSERT_TRUE(waitForFileSize(dir.file("room2.raw"), target));
    };

    std::string said;  // the runs' standard error, for a failure's message
    {
        ProgramRunner program(dir.path());
        ASSERT_TRUE(program.start(play));
        ASSERT_TRUE(program.waitForErrorText("quellvar: a reader takes the mix from " + fifo))
            << program.errorOutput();
        playFor(4);
        // The server goes and comes back under the running program.
        chain.stopServer();
        ASSERT_TRUE(program.waitForErrorText("stopped reading; waiting for the next"))
            << program.errorOutput();
        chain.startServer();
        ASSERT_TRUE(program.waitForErrorText("quellvar: a reader takes the mix from " + fifo, 2))
            << program.errorOutput();
        playFor(4);
        program.write("q\n");
        EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
        said += program.errorOutput();
    }
    {
        ProgramRunner program(dir.path());
        ASSERT_TRUE(program.start(play));
        ASSERT_TRUE(program.waitForErrorText("quellvar: a reader takes the mix from " + fifo))
            << program.errorOutput();
        // Longer than the first run's pieces: a loaded machine's server can take a second or
        // more to fill a room's buffer again after the program comes back.
        playFor(6);
        program.write("q\n");
        EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
        said += program.errorOutput();
    }
    playFor(1);  // the rooms play out what they hold
    chain.stopAll();

    std::vector<std::vector<std::vector<std::size_t>>> roomRuns;
    const std::size_t windowsASecond = std::size_t(kRate) / kWindowFrames;
    for (const char* room : {"room1.raw", "room2.raw"}) {
        SCOPED_TRACE(room);
        const Matches matches = matchWindows(fileBytes(dir.file(room)), reference);
        // Exactly the scene's samples, so at full level, but for the windows at the edges of
        // the gaps, those after a q (where the live mix halts its sounds and the render plays
        // on), and those a client's dropout or correction of its time fell in.
        EXPECT_LE(matches.missed, int(matches.at.size()) / 2) << matches.missed << "\n" << said;
        roomRuns.push_back(runsOf(matches.at));
        const auto& runs = roomRuns.back();
        ASSERT_EQ(runs.size(), 2u) << said;
        EXPECT_GE(runs[0].size(), 3 * windowsASecond);
        EXPECT_GE(runs[1].size(), 3 * windowsASecond / 2);
        // In order, rising through each run; and in the first, the frames mixed while the server
        // was away are missing: a jump forward of more than half a second.
        for (const auto& run : runs) {
            std::size_t backwards = 0;
            for (std::size_t i = 1; i < run.size(); ++i) backwards += run[i] < run[i - 1];
            EXPECT_LE(backwards * 100, run.size()) << backwards;
        }
        std::size_t jumps = 0;
        for (std::size_t i = 1; i < runs[0].size(); ++i) {
            jumps += runs[0][i] > runs[0][i - 1] + std::size_t(kRate) / 2;
        }
        EXPECT_GE(jumps, 1u);
    }
    // The same samples in both rooms: the windows found lie, nearly all, in the same tenths of a
    // second of the scene.
    for (std::size_t run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        std::vector<std::size_t> first, second;
        for (std::size_t at : roomRuns[0][run]) first.push_back(at * 10 / std::size_t(kRate));
        for (std::size_t at : roomRuns[1][run]) second.push_back(at * 10 / std::size_t(kRate));
        first.erase(std::unique(first.begin(), first.end()), first.end());
        second.erase(std::unique(second.begin(), second.end()), second.end());
        std::vector<std::size_t> both;
        std::set_intersection(first.begin(), first.end(), second.begin(), second.end(),
                              std::back_inserter(both));
        EXPECT_GE(both.size() * 10, std::min(first.size(), second.size()) * 8);
    }
}

}  // namespace
