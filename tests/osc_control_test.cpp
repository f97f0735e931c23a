// The scene steered over OSC through the real program: messages sent with liblo over the
// loopback, the mix recorded and read back, each change found on the frame the control log and
// the events file give it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "mixer/mixer_settings.h"
#include "tests/audio_analysis.h"
#include "tests/osc_peer.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

constexpr int kRate = kDefaultMixerRate;
constexpr int kAmplitude = 16000;
// 50 frames to a period at the mixer's rate, so the peak of every period is the same sample.
constexpr double kToneHz = 441;
constexpr std::size_t kPeriod = 50;
// Deeper than the port takes bundles.
constexpr int kMaxNestingInTest = 12;

// Two songs of one steady tone each: "left" at 270 degrees, heard on the left only, and "right"
// at 90 on the right only; each note lasts two seconds and comes every two.
void writeScene(const TempDir& dir) {
    ASSERT_TRUE(writeWav(dir.file("tone.wav"), sineWave(kToneHz, 2000, kAmplitude)));
    dir.write("playlist.txt",
              "left = (_main = (t, 2000); _param = (_infinite, 270, 0); t = \"tone.wav\";);\n"
              "right = (_main = (t, 2000); _param = (_infinite, 90, 0); t = \"tone.wav\";);\n");
}

std::vector<std::string> fileLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Waits until the file at path holds count lines; false after the bound.
bool waitForFileLines(const std::string& path, std::size_t count) {
    const auto bound = std::chrono::steady_clock::now() + kLineBound;
    while (fileLines(path).size() < count) {
        if (std::chrono::steady_clock::now() > bound) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Waits until the file at path has grown to bytes; false after the bound.
bool waitForFileSize(const std::string& path, long bytes) {
    const auto bound = std::chrono::steady_clock::now() + kLineBound;
    while (fileSize(path) < bytes) {
        if (std::chrono::steady_clock::now() > bound) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The port the program said it listens on ("quellvar: osc: listening on 127.0.0.1:PORT").
int listeningPort(ProgramRunner* program) {
    if (!program->waitForErrorText("quellvar: osc: listening on ")) return -1;
    const std::string text = program->errorOutput();
    const std::size_t at = text.find("listening on ");
    const std::size_t colon = text.find(':', at + 13);
    const std::size_t end = text.find('\n', colon);
    if (colon == std::string::npos || end == std::string::npos) return -1;
    return std::stoi(text.substr(colon + 1, end - colon - 1));
}

// A live run of the scene, recorded, with its events and its control log.
struct SteeredRun {
    explicit SteeredRun(const TempDir& dir, std::vector<std::string> extra = {})
        : dir(dir), program(dir.path()) {
        std::vector<std::string> args = {
            "--osc",         "0",       "--record", "mix.wav", "--events", "events.json",
            "--control-log", "log.txt", "--seed",   "5"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("playlist.txt");
        started =
            program.start(args) && program.waitForLine("playing infinite time(s) of \"right\"");
        port = started ? listeningPort(&program) : -1;
        // A second of the scene recorded, to hold the level before a change.
        started = started && waitForFileSize(dir.file("mix.wav"), 44 + 4 * kRate);
    }

    // Sends the message and waits for its line in the control log: the frame it took effect on.
    std::int64_t steer(const std::string& address, const std::vector<OscValue>& values = {}) {
        peer.send(port, oscPacket(address, values));
        if (!waitForFileLines(dir.file("log.txt"), ++logged)) return -1;
        return std::stoll(fileLines(dir.file("log.txt")).back());
    }

    // Ends the run with q and reads the recording back; its frame 0 is the scene's frame
    // recordingStart.
    bool finish() {
        program.write("q\n");
        if (program.waitForExit() != 0) return false;
        if (!readStereoFile(dir.file("mix.wav"), &mix)) return false;
        std::int64_t capture = -1;
        std::int64_t firstControl = -1;
        std::int64_t firstControlLogged = -1;
        for (const std::string& line : fileLines(dir.file("events.json"))) {
            const nlohmann::json event = nlohmann::json::parse(line);
            if (event["event"] == "capture_start") capture = event["frame"];
            if (event["event"] == "control" && firstControl < 0) firstControl = event["frame"];
        }
        const std::vector<std::string> log = fileLines(dir.file("log.txt"));
        if (!log.empty()) firstControlLogged = std::stoll(log.front());
        // The events count stream frames, the log the scene's: one control event ties them.
        recordingStart = capture - (firstControl - firstControlLogged);
        return capture >= 0 && firstControl >= 0;
    }

    // The peak of the period from the scene's frame on, on one side (0 left, 1 right).
    int peakAt(std::int64_t frame, int side) const {
        const std::int64_t at = frame - recordingStart;
        if (at < 0 || std::size_t(at) + kPeriod > mix.frames()) return -1;
        return peak(side == 0 ? mix.left : mix.right, std::size_t(at), std::size_t(at) + kPeriod);
    }

    const TempDir& dir;
    ProgramRunner program;
    OscPeer peer;
    bool started = false;
    int port = -1;
    std::size_t logged = 0;
    StereoRecording mix;
    std::int64_t recordingStart = 0;
};

std::int64_t framesIn(double seconds) { return std::int64_t(std::llround(seconds * kRate)); }

// Every period from `from` for `frames` frames: the largest change of the peak from one to the
// next, which a ramp without steps keeps to its curve's slope.
int largestStep(const SteeredRun& run, std::int64_t from, std::int64_t frames, int side) {
    int largest = 0;
    for (std::int64_t f = from; f + std::int64_t(kPeriod) < from + frames; f += kPeriod) {
        largest = std::max(largest, std::abs(run.peakAt(f + kPeriod, side) - run.peakAt(f, side)));
    }
    return largest;
}

// A level message, with or without its ramp: the side it steers reaches 10^(dB/20) of its steady
// peak within one LSB once the ramp is over, with no step along the way; the other side stays.
TEST(OscControlTest, LevelsReachTheirFactorWithoutAStep) {
    struct Case {
        const char* address;
        std::vector<OscValue> values;
        double db;
        double seconds;  // the ramp
        bool left, right;
    };
    const std::vector<Case> cases = {
        {"/quellvar/gain", {-6.0f}, -6, 0.05, true, true},
        {"/quellvar/gain", {-12, 1.0f}, -12, 1.0, true, true},
        {"/quellvar/song/left/gain", {-9.5f, 0.5f}, -9.5, 0.5, true, false},
        {"/quellvar/song/r?ght/gain", {3}, 3, 0.05, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        TempDir dir;
        writeScene(dir);
        SteeredRun run(dir);
        ASSERT_TRUE(run.started) << run.program.errorOutput();
        ASSERT_GT(run.port, 0);
        const std::int64_t frame = run.steer(c.address, c.values);
        ASSERT_GE(frame, 0);
        // The ramp and a little more, then the end.
        const std::int64_t settled = frame + framesIn(c.seconds) + 2 * kMixerBufferFrames;
        ASSERT_TRUE(
            waitForFileSize(dir.file("mix.wav"),
                            fileSize(dir.file("mix.wav")) + 4 * long(settled - frame) + 4 * kRate));
        ASSERT_TRUE(run.finish()) << run.program.errorOutput();
        SCOPED_TRACE("command on " + std::to_string(frame) + ", recording from " +
                     std::to_string(run.recordingStart) + " for " +
                     std::to_string(run.mix.frames()));
        const double factor = std::pow(10.0, c.db / 20);
        for (int side = 0; side < 2; ++side) {
            SCOPED_TRACE(side == 0 ? "left" : "right");
            const bool steered = side == 0 ? c.left : c.right;
            const int before = run.peakAt(frame - framesIn(0.3), side);
            ASSERT_GT(before, kAmplitude * 9 / 10);
            const int after = run.peakAt(settled + framesIn(0.2), side);
            const int wanted =
                steered ? int(std::min(32767.0, std::floor(before * factor + 0.5))) : before;
            EXPECT_LE(std::abs(after - wanted), 1) << "before " << before;
            // The steepest the raised cosine rises, over a period, with a little for rounding.
            const double slope = M_PI / 2 * std::abs(before - wanted) /
                                 std::max(1.0, double(framesIn(c.seconds))) * kPeriod;
            EXPECT_LE(largestStep(run, frame - framesIn(0.2), framesIn(c.seconds + 0.4), side),
                      int(slope) + 3);
        }
    }
}

}  // namespace

namespace {

// Three songs of short notes at random times, each heard at its own place.
void writeRandomScene(const TempDir& dir) {
    ASSERT_TRUE(writeWav(dir.file("a.wav"), sineWave(441, 120, 9000)));
    ASSERT_TRUE(writeWav(dir.file("b.wav"), sineWave(882, 90, 9000)));
    dir.write("one.txt",
              "first = (_main = (n, 100to400); _param = (_infinite, 270, 0); n = \"a.wav\";);\n"
              "second = (_main = (n : m = 1 : 2, 150to300); _param = (_infinite, 90, 20); "
              "n = \"b.wav\"; m = \"a.wav\";);\n");
    dir.write("two.txt", fileBytes(dir.file("one.txt")) +
                             "last = (_main = (n, 50to250); _param = (_infinite, 0, 0); "
                             "n = \"b.wav\";);\n");
}

// A seeded render with the last song muted from the first frame is, byte for byte, the render
// of the playlist without it: the muted song goes on in time, but its notes take no channel.
TEST(OscReplayTest, TheLastSongMutedFromTheFirstFrameIsThePlaylistWithoutIt) {
    TempDir dir;
    writeRandomScene(dir);
    dir.write("mute.txt", "0s /quellvar/song/last/mute\n");
    ProgramRunner without(dir.path());
    ASSERT_EQ(
        without.runToEnd({"--render", "without.wav", "--seed", "11", "--length", "20s", "one.txt"}),
        0)
        << without.errorOutput();
    ProgramRunner muted(dir.path());
    ASSERT_EQ(muted.runToEnd({"--render", "muted.wav", "--seed", "11", "--length", "20s",
                              "--replay", "mute.txt", "two.txt"}),
              0)
        << muted.errorOutput();
    ProgramRunner heard(dir.path());
    ASSERT_EQ(
        heard.runToEnd({"--render", "heard.wav", "--seed", "11", "--length", "20s", "two.txt"}), 0)
        << heard.errorOutput();
    const std::string plain = fileBytes(dir.file("without.wav"));
    ASSERT_GT(plain.size(), std::size_t(20 * kRate * 4));
    EXPECT_TRUE(plain == fileBytes(dir.file("muted.wav")));
    EXPECT_FALSE(plain == fileBytes(dir.file("heard.wav")));  // the last song is heard otherwise
}

struct Heard {
    std::vector<std::string> notes;     // "FRAME SONG SOUND" in the scene's frames
    std::vector<std::string> commands;  // the control log's lines
};

// The notes of an events file and the lines of a control log, up to the scene's frame end.
Heard heardIn(const TempDir& dir, const std::string& events, const std::string& log,
              std::int64_t end) {
    Heard heard;
    heard.commands = fileLines(dir.file(log));
    std::int64_t origin = 0;
    bool originKnown = false;  // from the first control event, the log's first line
    std::vector<nlohmann::json> read;
    for (const std::string& line : fileLines(dir.file(events))) {
        read.push_back(nlohmann::json::parse(line));
        if (read.back()["event"] == "control" && !originKnown && !heard.commands.empty()) {
            origin = read.back()["frame"].get<std::int64_t>() - std::stoll(heard.commands[0]);
            originKnown = true;
        }
    }
    for (const nlohmann::json& event : read) {
        if (event["event"] != "note") continue;
        const std::int64_t frame = event["frame"].get<std::int64_t>() - origin;
        if (frame >= end) continue;
        heard.notes.push_back(std::to_string(frame) + " " + event["song"].dump() + " " +
                              event["sound"].dump());
    }
    return heard;
}

// Renders playlist with the seed of the live runs below and live.log as its replay, writing its
// events to take.json and its own log to take.log; the render's exit status.
int renderReplayOfLiveLog(ProgramRunner* render, const std::string& playlist) {
    return render->runToEnd({"--render", "take.wav", "--seed", "4", "--events", "take.json",
                             "--control-log", "take.log", "--replay", "live.log", "--length", "60s",
                             playlist});
}

// A live run steered by a script, recorded and logged, then rendered with the log as its replay:
// every note and every change on the same frame of the scene.
TEST(OscReplayTest, ARenderOfALiveRunsLogIsTheLiveRunNoteForNote) {
    TempDir dir;
    writeRandomScene(dir);
    std::int64_t quitFrame = 0;
    {
        ProgramRunner live(dir.path());
        ASSERT_TRUE(live.start({"--osc", "0", "--seed", "4", "--events", "live.json",
                                "--control-log", "live.log", "two.txt"}));
        const int port = listeningPort(&live);
        ASSERT_GT(port, 0) << live.errorOutput();
        OscPeer peer;
        const std::vector<std::pair<std::string, std::vector<OscValue>>> script = {
            {"/quellvar/song/last/mute", {}},    {"/quellvar/gain", {-6.0f, 0.5f}},
            {"/quellvar/song/first/solo", {}},   {"/quellvar/song/second/gain", {-3}},
            {"/quellvar/song/first/unsolo", {}}, {"/quellvar/song/last/unmute", {}},
        };
        std::size_t sent = 0;
        for (const auto& [address, values] : script) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));  // some notes between
            peer.send(port, oscPacket(address, values));
            ASSERT_TRUE(waitForFileLines(dir.file("live.log"), ++sent));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        live.write("q\n");
        ASSERT_EQ(live.waitForExit(), 0) << live.errorOutput();
        const std::vector<std::string> log = fileLines(dir.file("live.log"));
        ASSERT_EQ(log.size(), script.size() + 1);
        EXPECT_NE(log.back().find(" /quellvar/quit"), std::string::npos) << log.back();
        quitFrame = std::stoll(log.back());
    }
    ProgramRunner render(dir.path());
    ASSERT_EQ(renderReplayOfLiveLog(&render, "two.txt"), 0) << render.errorOutput();
    // A note is made a latency before it sounds: the ones of the last buffers may be cut short.
    const std::int64_t end = quitFrame - 4 * kMixerBufferFrames;
    const Heard live = heardIn(dir, "live.json", "live.log", end);
    const Heard take = heardIn(dir, "take.json", "take.log", end);
    EXPECT_GT(live.notes.size(), 20u);
    EXPECT_EQ(live.commands, take.commands);
    EXPECT_EQ(live.notes, take.notes);
}

}  // namespace

namespace {

// Whether a side sounds through the second after frame (a note comes every two seconds).
bool soundsWithin(const SteeredRun& run, std::int64_t frame, double seconds, int side) {
    for (std::int64_t f = frame; f < frame + framesIn(seconds); f += kPeriod) {
        if (run.peakAt(f, side) > kAmplitude / 2) return true;
    }
    return false;
}

// Silent on a side from frame for seconds (the recording holds all of it).
bool silentFor(const SteeredRun& run, std::int64_t frame, double seconds, int side) {
    for (std::int64_t f = frame; f < frame + framesIn(seconds); f += kPeriod) {
        if (run.peakAt(f, side) != 0) return false;
    }
    return true;
}

// A message that silences a song, and the one that brings it back: silent from its frame (the
// fall lasting 0.05 s, or the ringing note's end for a stop), the other song untouched, and
// sounding again once brought back.
TEST(OscControlTest, MuteSoloAndStopSilenceASongAndItComesBack) {
    struct Case {
        const char* silence;
        const char* back;
        double silentAfter;  // seconds from the command's frame
    };
    const Case cases[] = {
        {"/quellvar/song/left/mute", "/quellvar/song/left/unmute", 0.06},
        {"/quellvar/song/right/solo", "/quellvar/song/right/unsolo", 0.06},
        {"/quellvar/song/left/stop", "/quellvar/song/left/start", 2.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.silence);
        TempDir dir;
        writeScene(dir);
        SteeredRun run(dir);
        ASSERT_TRUE(run.started) << run.program.errorOutput();
        const std::int64_t silenced = run.steer(c.silence);
        ASSERT_GE(silenced, 0);
        ASSERT_TRUE(waitForFileSize(dir.file("mix.wav"),
                                    fileSize(dir.file("mix.wav")) + 4 * long(framesIn(3.5))));
        const std::int64_t back = run.steer(c.back);
        ASSERT_GE(back, 0);
        ASSERT_TRUE(waitForFileSize(dir.file("mix.wav"),
                                    fileSize(dir.file("mix.wav")) + 4 * long(framesIn(3))));
        ASSERT_TRUE(run.finish()) << run.program.errorOutput();
        const std::int64_t silentFrom = silenced + framesIn(c.silentAfter);
        EXPECT_TRUE(soundsWithin(run, silenced - framesIn(1), 1, 0));
        EXPECT_TRUE(silentFor(run, silentFrom, double(back - silentFrom) / kRate, 0));
        EXPECT_TRUE(soundsWithin(run, silenced, double(back - silenced) / kRate, 1));
        EXPECT_TRUE(soundsWithin(run, back, 2.1, 0));
        if (std::string(c.silence).find("stop") != std::string::npos) {
            // The stop says the song is done, and the start that it plays again.
            const std::vector<std::string> lines = run.program.lines();
            EXPECT_NE(lineIndex(lines, "left done"), -1) << joinLines(lines);
            EXPECT_EQ(
                std::count(lines.begin(), lines.end(), "playing infinite time(s) of \"left\""), 2)
                << joinLines(lines);
            // Started anew on the frame of the command: its first note a latency after it.
            std::int64_t first = back;
            while (first < back + framesIn(0.5) && run.peakAt(first, 0) == 0) ++first;
            EXPECT_LT(first - back, framesIn(0.2));
        }
    }
}

// status answers with each song, the scene and an end; a start of a song that plays, a name no
// song has, and arguments a message does not take are refused with /quellvar/error.
TEST(OscControlTest, StatusRepliesAndRefusals) {
    TempDir dir;
    writeScene(dir);
    SteeredRun run(dir);
    ASSERT_TRUE(run.started) << run.program.errorOutput();
    ASSERT_GE(run.steer("/quellvar/song/left/gain", {-6}), 0);
    ASSERT_GE(run.steer("/quellvar/song/right/mute"), 0);
    run.peer.send(run.port, oscPacket("/quellvar/status"));
    EXPECT_EQ(run.peer.receiveDescribed(), "/quellvar/status/song ,ssifii left playing 0 -6 0 0");
    EXPECT_EQ(run.peer.receiveDescribed(), "/quellvar/status/song ,ssifii right playing 0 0 1 0");
    const std::string scene = run.peer.receiveDescribed();
    EXPECT_EQ(scene.rfind("/quellvar/status/scene ,fihf 0 2 ", 0), 0u) << scene;
    EXPECT_EQ(run.peer.receiveDescribed(), "/quellvar/status/end ,");
    const std::pair<std::vector<char>, std::string> refused[] = {
        {oscPacket("/quellvar/song/left/start"),
         "/quellvar/error ,ss /quellvar/song/left/start song \"left\" is playing already"},
        {oscPacket("/quellvar/song/nobody/mute"),
         "/quellvar/error ,ss /quellvar/song/nobody/mute no song matches \"nobody\""},
        {oscPacket("/quellvar/quit", {1}), "/quellvar/error ,ss /quellvar/quit takes no arguments"},
        {oscPacket("/quellvar/gain", {"loud"}),
         "/quellvar/error ,ss /quellvar/gain dB must be a number (int32 or float32), not an "
         "argument of type 's'"},
        {oscPacket("/quellvar/nothing"), "/quellvar/error ,ss /quellvar/nothing unknown address"},
    };
    for (const auto& [packet, answer] : refused) {
        run.peer.send(run.port, packet);
        EXPECT_EQ(run.peer.receiveDescribed(), answer);
    }
    // Subscribed, the peer hears every note as it starts: left's next (right is muted, and its
    // notes do not start).
    run.peer.send(run.port, oscPacket("/quellvar/subscribe"));
    const std::string note = run.peer.receiveDescribed(std::chrono::seconds(5));
    EXPECT_EQ(note.rfind("/quellvar/note ,sshfii left tone.wav ", 0), 0u) << note;
    EXPECT_NE(note.find(" 270 0"), std::string::npos) << note;
    ASSERT_TRUE(run.finish()) << run.program.errorOutput();
    EXPECT_EQ(fileLines(dir.file("log.txt")).size(), 3u);  // the two commands, and q
}

// reload as SIGUSR1, quit as q, and fade_out as q with a fade out: each logged, and the run ends
// in order.
TEST(OscControlTest, ReloadQuitAndFadeOut) {
    {
        TempDir dir;
        writeScene(dir);
        SteeredRun run(dir);
        ASSERT_TRUE(run.started) << run.program.errorOutput();
        ASSERT_GE(run.steer("/quellvar/reload"), 0);
        EXPECT_TRUE(run.program.waitForErrorText("quellvar: reloaded playlist.txt"));
        run.program.sendSignal(SIGUSR1);  // the signal is the same command, logged alike
        EXPECT_TRUE(waitForFileLines(dir.file("log.txt"), 2));
        EXPECT_TRUE(run.program.waitForErrorText("quellvar: reloaded playlist.txt", 2));
        const std::int64_t quit = run.steer("/quellvar/quit");
        ASSERT_GE(quit, 0);
        EXPECT_EQ(run.program.waitForExit(), 0) << run.program.errorOutput();
        const std::vector<std::string> log = fileLines(dir.file("log.txt"));
        ASSERT_EQ(log.size(), 3u);
        EXPECT_NE(log[1].find(" /quellvar/reload"), std::string::npos);
        EXPECT_NE(log[2].find(" /quellvar/quit"), std::string::npos);
        EXPECT_NE(lineIndex(run.program.lines(), "quellvar is terminated"), -1);
    }
    {
        TempDir dir;
        writeScene(dir);
        SteeredRun run(dir);
        ASSERT_TRUE(run.started) << run.program.errorOutput();
        const std::int64_t fade = run.steer("/quellvar/fade_out", {1.0f});
        ASSERT_GE(fade, 0);
        ASSERT_EQ(run.program.waitForExit(), 0) << run.program.errorOutput();
        ASSERT_TRUE(readStereoFile(dir.file("mix.wav"), &run.mix));
        // The take's end: the fall and then silence, a second after the command.
        const std::size_t end = run.mix.frames();
        ASSERT_GT(end, std::size_t(framesIn(1.5)));
        const std::size_t fallStart = end - std::size_t(framesIn(1.4));
        EXPECT_GT(peak(run.mix.right, fallStart, fallStart + kPeriod), kAmplitude / 2);
        EXPECT_EQ(peak(run.mix.right, end - kPeriod, end), 0);
    }
}

}  // namespace

namespace {

// One song of a click every 100 ms, on a fixed grid, to hold every onset to its frame.
void writeGridScene(const TempDir& dir) {
    ASSERT_TRUE(writeWav(dir.file("click.wav"), sineWave(882, 20, 12000)));
    dir.write("playlist.txt",
              "grid = (_main = (c, 100); _param = (_infinite, 0, 0); c = \"click.wav\";);\n");
}

// The port's line in /proc/net/udp: the local address in hex ("0100007F" for 127.0.0.1).
std::string boundAddressOf(int port) {
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    for (const std::string& line : fileLines("/proc/net/udp")) {
        const std::size_t colon = line.find(wanted);
        if (colon != std::string::npos && colon >= 8 && line[colon + 5] == ' ') {
            return line.substr(colon - 8, 8);
        }
    }
    return "";
}

// What does not start: a port in use, a value that is no address, and a replay file refused.
TEST(OscStartTest, WhatCannotBeOpenedOrReadStopsBeforeAnythingPlays) {
    TempDir dir;
    writeGridScene(dir);
    dir.write("cues.txt", "0s /quellvar/song/grid/mute\n1s /quellvar/gain loud\n");
    OscPeer taken;  // holds a port of the loopback
    const std::string inUse = std::to_string(taken.address().port());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"--osc", inUse}, 255, "cannot listen on 127.0.0.1:" + inUse + ": Address already in use"},
        {{"--osc", "not-a-port"}, 2, "quellvar: invalid --osc 'not-a-port': expected"},
        {{"--osc", "70000"}, 2, "quellvar: invalid --osc '70000'"},
        {{"--osc-notes", "127.0.0.1:9"}, 2, "option '--osc-notes' needs '--osc'"},
        {{"--osc", "0", "--render", "x.wav"}, 2, "option '--osc' cannot go with '--render'"},
        {{"--replay", "cues.txt"}, 255, "cues.txt:2: "},
        {{"--replay", "none.txt"}, 255, "none.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joinLines(c.args));
        ProgramRunner program(dir.path());
        std::vector<std::string> args = c.args;
        args.push_back("playlist.txt");
        EXPECT_EQ(program.runToEnd(args), c.status);
        EXPECT_NE(program.errorOutput().find(c.error), std::string::npos) << program.errorOutput();
        for (const std::string& line : program.lines()) {
            EXPECT_EQ(line.find("playing "), std::string::npos) << line;
        }
    }
}

// Packets of every malformed kind, and a flood of 100,000 messages half of them malformed, as
// fast as the loopback takes them: nothing breaks, every onset stays on its frame, the memory
// stays where it was, and the run ends at q in order. The default port is 127.0.0.1's alone.
TEST(OscHostileTest, MalformedPacketsAndAFloodChangeNothing) {
    TempDir dir;
    writeGridScene(dir);
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start({"--osc", "0", "--events", "events.json", "playlist.txt"}));
    const int port = listeningPort(&program);
    ASSERT_GT(port, 0) << program.errorOutput();
    EXPECT_EQ(boundAddressOf(port), "0100007F");
    ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"grid\""));
    OscPeer peer;

    const std::vector<char> valid = oscPacket("/quellvar/song/grid/gain", {-3});
    std::vector<char> truncated = valid;
    truncated.resize(valid.size() - 3);
    std::vector<char> wrongTags = valid;
    wrongTags[std::string("/quellvar/song/grid/gain").size() + 5] = 'x';  // ",i" becomes ",x"
    std::vector<char> nested = valid;
    for (int depth = 0; depth < kMaxNestingInTest; ++depth) nested = oscBundle({nested});
    const std::vector<std::vector<char>> malformed = {
        truncated,
        wrongTags,
        nested,
        oscPacket("/quellvar/song/" + std::string(60000, 'x') + "/mute"),
        oscPacket("/quellvar/status", {std::string(60000, 's')}),
        std::vector<char>(3, '\0'),
        std::vector<char>{'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0', 1, 2},
        std::vector<char>(200, '\xff'),
        {},
    };
    for (const std::vector<char>& packet : malformed) peer.send(port, packet);
    EXPECT_TRUE(program.waitForErrorText("quellvar: osc: "));
    // Still steered and answering.
    peer.send(port, oscPacket("/quellvar/status"));
    std::string reply;
    do {
        reply = peer.receiveDescribed();
    } while (reply.rfind("/quellvar/error", 0) == 0);
    EXPECT_EQ(reply.rfind("/quellvar/status/song ,ssifii grid playing", 0), 0u) << reply;

    const long memoryBefore = program.peakMemoryKb();
    for (int i = 0; i < 100000; ++i) peer.send(port, i % 2 == 0 ? valid : malformed[i % 9]);
    peer.send(port, oscPacket("/quellvar/status"));
    std::vector<char> packet;
    while (peer.receive(&packet, std::chrono::seconds(2))) {
    }
    const long memoryAfter = program.peakMemoryKb();
    program.write("q\n");
    ASSERT_EQ(program.waitForExit(), 0) << program.errorOutput();
    EXPECT_NE(lineIndex(program.lines(), "quellvar is terminated"), -1);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Memory flat: what a burst's queues and replies hold, no more. A sanitizer's allocator holds
    // freed memory back for a while (and keeps its shadow), so there it says nothing.
    EXPECT_LT(memoryAfter - memoryBefore, 4096) << memoryBefore << " kB before";
#else
    (void)memoryBefore;
    (void)memoryAfter;
#endif

    std::vector<std::int64_t> onsets;
    for (const std::string& line : fileLines(dir.file("events.json"))) {
        const nlohmann::json event = nlohmann::json::parse(line);
        if (event["event"] == "note") onsets.push_back(event["frame"]);
    }
    ASSERT_GT(onsets.size(), 20u);
    const std::int64_t beat = framesIn(0.1);
    for (std::int64_t onset : onsets) {
        EXPECT_EQ((onset - onsets.front()) % beat, 0) << onset;
    }
    EXPECT_EQ(onsets.back() - onsets.front(), beat * std::int64_t(onsets.size() - 1));
}

}  // namespace

namespace {

// The notes of one song as heardIn gives them: their frames.
std::vector<std::int64_t> framesOf(const Heard& heard, const std::string& song) {
    std::vector<std::int64_t> frames;
    const std::string quoted = " \"" + song + "\" ";
    for (const std::string& note : heard.notes) {
        if (note.find(quoted) != std::string::npos) frames.push_back(std::stoll(note));
    }
    return frames;
}

bool anyIn(const std::vector<std::int64_t>& frames, std::int64_t from, std::int64_t to) {
    return std::any_of(frames.begin(), frames.end(),
                       [&](std::int64_t frame) { return frame >= from && frame < to; });
}

// A reload's new song is steered by its name as the others are and listed in the status; the song
// the reload removed matches no more, and the solo it held no longer silences the others.
TEST(OscControlTest, TheSongsAReloadAddsAreSteeredAndThoseItRemovesAreGone) {
    TempDir dir;
    writeScene(dir);
    SteeredRun run(dir);
    ASSERT_TRUE(run.started) << run.program.errorOutput();
    const std::int64_t soloed = run.steer("/quellvar/song/right/solo");
    ASSERT_GE(soloed, 0);
    // right goes while soloed, and "added" comes in its place.
    dir.write("playlist.txt",
              "left = (_main = (t, 2000); _param = (_infinite, 270, 0); t = \"tone.wav\";);\n"
              "added = (_main = (t, 2000); _param = (_infinite, 90, 0); t = \"tone.wav\";);\n");
    const std::int64_t reloaded = run.steer("/quellvar/reload");
    ASSERT_GE(reloaded, 0);
    ASSERT_TRUE(run.program.waitForLine("playing infinite time(s) of \"added\""))
        << run.program.errorOutput();
    ASSERT_TRUE(run.program.waitForLine("right done"));

    run.peer.send(run.port, oscPacket("/quellvar/status"));
    for (const char* song : {"left", "added"}) {
        const std::string reply = run.peer.receiveDescribed();
        EXPECT_EQ(
            reply.rfind(std::string("/quellvar/status/song ,ssifii ") + song + " playing ", 0), 0u)
            << reply;
        EXPECT_EQ(reply.substr(reply.size() - 6), " 0 0 0") << reply;  // at unity, neither muted
    }
    const std::string scene = run.peer.receiveDescribed();
    EXPECT_EQ(scene.rfind("/quellvar/status/scene ,fihf 0 2 ", 0), 0u) << scene;
    EXPECT_EQ(run.peer.receiveDescribed(), "/quellvar/status/end ,");
    run.peer.send(run.port, oscPacket("/quellvar/song/right/mute"));
    EXPECT_EQ(run.peer.receiveDescribed(),
              "/quellvar/error ,ss /quellvar/song/right/mute no song matches \"right\"");

    // Some of "added" heard before it is muted: its first note comes a latency after its start.
    ASSERT_TRUE(waitForFileSize(dir.file("mix.wav"),
                                fileSize(dir.file("mix.wav")) + 4 * long(framesIn(0.5))));
    const std::int64_t muted = run.steer("/quellvar/song/added/mute");
    ASSERT_GE(muted, 0);
    // Long enough for two notes of each song.
    ASSERT_TRUE(waitForFileSize(dir.file("mix.wav"),
                                fileSize(dir.file("mix.wav")) + 4 * long(framesIn(4.5))));
    ASSERT_TRUE(run.finish()) << run.program.errorOutput();

    const Heard heard = heardIn(dir, "events.json", "log.txt", INT64_MAX);
    const std::vector<std::int64_t> left = framesOf(heard, "left");
    const std::vector<std::int64_t> added = framesOf(heard, "added");
    SCOPED_TRACE(joinLines(heard.notes));
    EXPECT_FALSE(anyIn(left, soloed, reloaded));  // soloed away
    EXPECT_TRUE(anyIn(left, reloaded, INT64_MAX));
    EXPECT_TRUE(anyIn(added, reloaded, muted));
    EXPECT_FALSE(anyIn(added, muted, INT64_MAX));
    EXPECT_TRUE(anyIn(left, muted + framesIn(2), INT64_MAX));
}

// A song started again by a command, after it was stopped or had ended by itself, plays its
// passes anew from its first note on the command's frame, with its "playing" line; the render of
// the run's log starts it on the same frame, with the same draws, note for note. A start the
// render cannot carry out (the song plays) is said, and the render goes on to its end.
TEST(OscReplayTest, ARenderStartsASongAgainOnTheFrameTheLiveRunDid) {
    TempDir dir;
    writeRandomScene(dir);
    dir.write("three.txt", fileBytes(dir.file("one.txt")) +
                               "short = (_main = (n, 100to200); _param = (4, 0, 0); "
                               "n = \"b.wav\";);\n");
    std::int64_t quitFrame = 0;
    std::int64_t started = 0;
    {
        ProgramRunner live(dir.path());
        ASSERT_TRUE(live.start({"--osc", "0", "--seed", "4", "--events", "live.json",
                                "--control-log", "live.log", "three.txt"}));
        const int port = listeningPort(&live);
        ASSERT_GT(port, 0) << live.errorOutput();
        ASSERT_TRUE(live.waitForLine("short done")) << live.errorOutput();
        OscPeer peer;
        peer.send(port, oscPacket("/quellvar/song/second/stop"));
        ASSERT_TRUE(waitForFileLines(dir.file("live.log"), 1));
        ASSERT_TRUE(live.waitForLine("second done"));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // some notes of first
        peer.send(port, oscPacket("/quellvar/song/{second,short}/start"));
        ASSERT_TRUE(waitForFileLines(dir.file("live.log"), 2));
        started = std::stoll(fileLines(dir.file("live.log")).back());
        ASSERT_TRUE(live.waitForLine("short done", 2)) << live.errorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        live.write("q\n");
        ASSERT_EQ(live.waitForExit(), 0) << live.errorOutput();
        const std::vector<std::string> log = fileLines(dir.file("live.log"));
        ASSERT_EQ(log.size(), 3u);
        quitFrame = std::stoll(log.back());
    }
    ProgramRunner render(dir.path());
    ASSERT_EQ(renderReplayOfLiveLog(&render, "three.txt"), 0) << render.errorOutput();
    EXPECT_EQ(render.errorOutput().find("did not start"), std::string::npos)
        << render.errorOutput();
    const std::vector<std::string> lines = render.lines();
    for (const char* line :
         {"playing infinite time(s) of \"second\"", "playing 4 time(s) of \"short\""}) {
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 2) << line;
    }
    const std::int64_t end = quitFrame - 4 * kMixerBufferFrames;
    const Heard live = heardIn(dir, "live.json", "live.log", end);
    const Heard take = heardIn(dir, "take.json", "take.log", end);
    EXPECT_EQ(live.commands, take.commands);
    EXPECT_EQ(live.notes, take.notes);
    // Both songs played again, their first notes a latency after the command.
    for (const char* song : {"second", "short"}) {
        SCOPED_TRACE(song);
        EXPECT_TRUE(anyIn(framesOf(take, song), started, started + framesIn(0.1)));
    }

    dir.write("again.txt", "1s /quellvar/song/first/start\n");
    ProgramRunner refused(dir.path());
    ASSERT_EQ(refused.runToEnd({"--render", "again.wav", "--seed", "4", "--replay", "again.txt",
                                "--length", "3s", "one.txt"}),
              0)
        << refused.errorOutput();
    EXPECT_NE(refused.errorOutput().find("/quellvar/song/first/start: song \"first\" did not "
                                         "start again"),
              std::string::npos)
        << refused.errorOutput();
}

}  // namespace
