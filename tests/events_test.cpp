// The events file through the real program: its notes are the notes heard in the mix, each on the
// frame its sound begins, with the refused ones and their reason; a full disk or a reader that
// stops reading ends the file and the scene plays on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/audio_analysis.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

constexpr int kTicks = 10;
constexpr int kDrones = 18;  // with the first tick, three more than may sound at once

// Ten loud ticks 100 ms apart, and at the first one eighteen silent drones, of which only
// fifteen find room beside the tick: the mix hears the ticks alone.
void writeScene(const TempDir& dir) {
    WavData tick;
    tick.samples.assign(200, 12000);
    ASSERT_TRUE(writeWav(dir.file("tick.wav"), tick));
    WavData silent;
    silent.samples.assign(2 * 22050, 0);
    ASSERT_TRUE(writeWav(dir.file("silent.wav"), silent));
    std::string ticks;
    for (int i = 0; i < kTicks; ++i) ticks += "t, 100, ";
    std::string playlist =
        "ticks = (_main = (" + ticks + "0); _param = (1, 0, 0); t = \"tick.wav\";);\n";
    for (int i = 0; i < kDrones; ++i) {
        playlist += "drone" + std::to_string(i) +
                    " = (_main = (s); _param = (1, 90, 10); s = \"silent.wav\";);\n";
    }
    dir.write("playlist.txt", playlist);
}

std::vector<nlohmann::json> readEvents(const std::string& path) {
    std::vector<nlohmann::json> events;
    std::istringstream lines(fileBytes(path));
    for (std::string line; std::getline(lines, line);)
        events.push_back(nlohmann::json::parse(line));
    return events;
}

std::vector<nlohmann::json> ofKind(const std::vector<nlohmann::json>& events, const char* kind) {
    std::vector<nlohmann::json> found;
    for (const nlohmann::json& event : events)
        if (event["event"] == kind) found.push_back(event);
    return found;
}

// The events of a run of the scene, held to its mix and its console.
void expectEventsOfTheMix(const TempDir& dir, const std::string& take, ProgramRunner& program) {
    const std::vector<nlohmann::json> events = readEvents(dir.file("events.jsonl"));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front()["event"], "stream_start");
    EXPECT_EQ(events.back()["event"], "stream_end");
    for (const nlohmann::json& event : events) {
        ASSERT_TRUE(event.contains("frame") && event.contains("seconds")) << event.dump();
        EXPECT_DOUBLE_EQ(event["seconds"].get<double>(), event["frame"].get<double>() / 22050);
    }
    const std::vector<nlohmann::json> capture = ofKind(events, "capture_start");
    ASSERT_EQ(capture.size(), 1u);
    const std::int64_t fileStart = capture[0]["frame"];

    StereoRecording mix;
    ASSERT_TRUE(readStereoFile(dir.file(take), &mix));
    const std::vector<std::size_t> onsets = onsetFrames(mix, 100);
    std::vector<std::size_t> tickFrames;
    int droneNotes = 0;
    for (const nlohmann::json& note : ofKind(events, "note")) {
        if (note["sound"] == "tick.wav") {
            tickFrames.push_back(std::size_t(note["frame"].get<std::int64_t>() - fileStart));
            EXPECT_EQ(note["song"], "ticks");
            EXPECT_EQ(note["frames"], 200);
        } else {
            ++droneNotes;
            EXPECT_EQ(note["angle"], 90);
            EXPECT_EQ(note["distance"], 10);
        }
    }
    EXPECT_EQ(tickFrames, onsets);
    EXPECT_EQ(tickFrames.size(), std::size_t(kTicks));
    EXPECT_EQ(droneNotes, kDrones - 3);

    // The refused are the last three drones, on the first tick's frame, as the console says them.
    const std::vector<nlohmann::json> refused = ofKind(events, "refused");
    ASSERT_EQ(refused.size(), 3u);
    const std::vector<std::string> lines = program.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "silent.wav : Unable to play channel : No free channels available"),
              3)
        << joinLines(lines);
    for (std::size_t i = 0; i < refused.size(); ++i) {
        EXPECT_EQ(refused[i]["reason"], "No free channels available");
        EXPECT_EQ(refused[i]["sound"], "silent.wav");
        EXPECT_EQ(refused[i]["song_index"], kDrones - 2 + int(i));
        EXPECT_EQ(refused[i]["frame"].get<std::int64_t>() - fileStart, std::int64_t(onsets[0]));
    }
    EXPECT_EQ(ofKind(events, "song_start").size(), std::size_t(kDrones + 1));
    EXPECT_EQ(ofKind(events, "song_end").size(), std::size_t(kDrones + 1));
}

TEST(EventsTest, ASeededRendersEventsAreItsNotesAsHeard) {
    TempDir dir;
    writeScene(dir);
    ProgramRunner program(dir.path());
    ASSERT_EQ(program.runToEnd({"--seed", "5", "--render", "out.wav", "--events", "events.jsonl"}),
              0)
        << program.errorOutput();
    expectEventsOfTheMix(dir, "out.wav", program);
    const nlohmann::json start = readEvents(dir.file("events.jsonl")).front();
    EXPECT_EQ(start["seed"], 5);
    EXPECT_EQ(start["rate"], 22050);
    EXPECT_EQ(start["channels"], 2);
    EXPECT_FALSE(start.contains("time"));  // a render keeps no time
}

// Frames that mean the same in every run: a seeded render's events file is the same bytes, with
// random choices, refusals, and endless songs its length cuts short.
TEST(EventsTest, ASeededRenderWritesTheSameEventsEveryRun) {
    TempDir dir;
    writeScene(dir);
    dir.write("playlist.txt",
              fileBytes(dir.file("playlist.txt")) +
                  "chance = (_main = ((t, 30) : (t, 70, t) : (50to90) = 2 : 1 : 1);"
                  " _param = (_infinite, 45, 0); t = \"tick.wav\";);\n"
                  "steady = (_main = (t, 100); _param = (_infinite, 0, 0); t = \"tick.wav\";);\n");
    std::string first;
    for (int run = 0; run < 3; ++run) {
        ProgramRunner program(dir.path());
        ASSERT_EQ(program.runToEnd({"--seed", "9", "--render", "out.wav", "--length", "700ms",
                                    "--events", "events.jsonl"}),
                  0)
            << program.errorOutput();
        const std::string events = fileBytes(dir.file("events.jsonl"));
        if (run == 0) {
            first = events;
            continue;
        }
        EXPECT_EQ(events, first) << "run " << run;
    }
    // Counted from the file's first frame, and ending with it.
    const std::vector<nlohmann::json> events = readEvents(dir.file("events.jsonl"));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front()["frame"], 0);
    EXPECT_EQ(ofKind(events, "capture_start").at(0)["frame"], 0);
    EXPECT_EQ(events.back()["frame"], 700 * 22050 / 1000);
    for (const nlohmann::json& event : events) {
        EXPECT_LE(event["frame"].get<std::int64_t>(), 700 * 22050 / 1000) << event.dump();
    }
    EXPECT_EQ(ofKind(events, "song_end").size(), std::size_t(kDrones + 3));
}

// A song starts its passes on the frame its first note sounds on and ends on the frame after its
// last pass, live as in a render; its start comes before its notes in the file and its end after.
TEST(EventsTest, ASongStartsAndEndsOnItsOwnTime) {
    struct Case {
        const char* main;
        int loops;
        int firstNoteMs;  // after the song's start; -1: no note
        int endMs;        // after the song's start
    };
    const Case cases[] = {
        {"t, 500", 1, 0, 500},        // one note, then a rest
        {"t, 100", 3, 0, 300},        // passes back to back
        {"100, t, 40", 2, 100, 280},  // a rest first
        {"t, 100, t", 1, 0, 100},     // a last note on the frame the song ends on
        {"t", 1, 0, 0},               // a pass that takes no time
        {"t, 100", 0, -1, 0},         // no pass at all
        {"40, 60", 2, -1, 200},       // rests alone
    };
    TempDir dir;
    WavData tick;
    tick.samples.assign(200, 12000);
    ASSERT_TRUE(writeWav(dir.file("tick.wav"), tick));
    std::string playlist;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        playlist += "s" + std::to_string(i) + " = (_main = (" + cases[i].main + "); _param = (" +
                    std::to_string(cases[i].loops) + ", 0, 0); t = \"tick.wav\";);\n";
    }
    // Longer than them all, so that every song ends within the take.
    dir.write("playlist.txt",
              playlist + "hold = (_main = (t, 1000); _param = (1, 0, 0); t = \"tick.wav\";);\n");
    const std::vector<std::vector<std::string>> runs = {
        {"--seed", "1", "--render", "out.wav", "--events", "events.jsonl"},
        {"--record", "live.wav", "--events", "events.jsonl"},
    };
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args[2]);
        ProgramRunner program(dir.path());
        ASSERT_EQ(program.runToEnd(args), 0) << program.errorOutput();
        const std::vector<nlohmann::json> events = readEvents(dir.file("events.jsonl"));
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].main);
            std::vector<std::size_t> starts, notes, ends;
            for (std::size_t at = 0; at < events.size(); ++at) {
                const nlohmann::json& event = events[at];
                if (event.value("song_index", -1) != int(i)) continue;
                if (event["event"] == "song_start") starts.push_back(at);
                if (event["event"] == "note") notes.push_back(at);
                if (event["event"] == "song_end") ends.push_back(at);
            }
            ASSERT_EQ(starts.size(), 1u);
            ASSERT_EQ(ends.size(), 1u);
            const std::int64_t start = events[starts[0]]["frame"];
            EXPECT_EQ(events[ends[0]]["frame"].get<std::int64_t>() - start,
                      std::int64_t(cases[i].endMs) * 22050 / 1000);
            if (cases[i].firstNoteMs < 0) {
                EXPECT_TRUE(notes.empty());
                continue;
            }
            ASSERT_FALSE(notes.empty());
            EXPECT_EQ(events[notes.front()]["frame"].get<std::int64_t>() - start,
                      std::int64_t(cases[i].firstNoteMs) * 22050 / 1000);
            EXPECT_LT(starts[0], notes.front());
            EXPECT_GT(ends[0], notes.back());
        }
    }
}

TEST(EventsTest, ALiveRecordingsEventsAreItsNotesAsHeard) {
    TempDir dir;
    writeScene(dir);
    ProgramRunner program(dir.path());
    ASSERT_EQ(program.runToEnd({"--record", "live.wav", "--events", "events.jsonl"}), 0)
        << program.errorOutput();
    expectEventsOfTheMix(dir, "live.wav", program);
    EXPECT_TRUE(readEvents(dir.file("events.jsonl")).front().contains("time"));
}

TEST(EventsTest, StandardOutputIsTheSameWithEvents) {
    TempDir dir;
    writeScene(dir);
    ProgramRunner without(dir.path());
    ASSERT_EQ(without.runToEnd({"--seed", "5", "--render", "a.wav"}), 0);
    ProgramRunner with(dir.path());
    ASSERT_EQ(with.runToEnd({"--seed", "5", "--render", "b.wav", "--events", "events.jsonl"}), 0);
    // The players say they are done in whatever order their threads run.
    std::vector<std::string> withLines = with.lines(), withoutLines = without.lines();
    std::sort(withLines.begin(), withLines.end());
    std::sort(withoutLines.begin(), withoutLines.end());
    EXPECT_EQ(withLines, withoutLines);
    EXPECT_EQ(fileBytes(dir.file("a.wav")), fileBytes(dir.file("b.wav")));
}

// A full disk: the file stops with one line, and the take is whole all the same.
TEST(EventsTest, AFullDiskStopsTheFileAndTheScenePlaysOn) {
    TempDir dir;
    writeScene(dir);
    ProgramRunner program(dir.path());
    EXPECT_EQ(program.runToEnd({"--render", "out.wav", "--events", "/dev/full"}), 255);
    const std::string errors = program.errorOutput();
    EXPECT_NE(errors.find("quellvar: cannot write the events to /dev/full (No space left on "
                          "device): the file stops here, and the scene plays on"),
              std::string::npos)
        << errors;
    StereoRecording mix;
    ASSERT_TRUE(readStereoFile(dir.file("out.wav"), &mix));
    EXPECT_EQ(onsetFrames(mix, 100).size(), std::size_t(kTicks));
    const std::vector<std::string> lines = program.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "quellvar is terminated"), lines.end());
}

// A pipe whose reader never reads: the writer falls behind, records are dropped and counted, the
// scene plays on, and the program still ends when told to.
TEST(EventsTest, AReaderThatStopsReadingLosesRecordsNotTheScene) {
    TempDir dir;
    WavData tick;
    tick.samples.assign(20, 12000);
    ASSERT_TRUE(writeWav(dir.file("tick.wav"), tick));
    // Eight songs of a note a millisecond: some 8000 records a second.
    std::string playlist;
    for (int i = 0; i < 8; ++i) {
        playlist += "s" + std::to_string(i) +
                    " = (_main = (t, 1); _param = (_infinite, 0, 0); t = \"tick.wav\";);\n";
    }
    dir.write("playlist.txt", playlist);
    const std::string fifo = dir.file("events.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int unread = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // open, and never read
    ASSERT_GE(unread, 0);
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start({"--events", fifo}));
    EXPECT_TRUE(program.waitForErrorText("some were dropped (the events file counts them)"))
        << program.errorOutput();
    program.write("q\n");
    EXPECT_EQ(program.waitForExit(), 255) << program.errorOutput();
    close(unread);
    const std::vector<std::string> lines = program.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "quellvar is terminated"), lines.end());
    EXPECT_NE(program.errorOutput().find("cannot write the events to " + fifo), std::string::npos);
}

TEST(EventsTest, AnEventsFileThatCannotBeOpenedEndsTheRunBeforeAnySong) {
    TempDir dir;
    writeScene(dir);
    ProgramRunner program(dir.path());
    EXPECT_EQ(program.runToEnd({"--events", "missing/events.jsonl"}), 255);
    EXPECT_NE(program.errorOutput().find("quellvar: cannot write missing/events.jsonl: No such "
                                         "file or directory"),
              std::string::npos)
        << program.errorOutput();
    for (const std::string& line : program.lines()) EXPECT_NE(line.rfind("playing ", 0), 0u);
}

}  // namespace
