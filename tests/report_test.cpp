// The report of a scene through the real program: a scene made to clip, to run out of channels
// and to fall silent gets each warning at its song's place and at the time it happened, the
// --gain a warning gives does what it says, and the page's marks are the notes of the render, one
// for one.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "mixer/mixer_settings.h"
#include "mixer/stream_clock.h"
#include "report/report_time.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

constexpr int kCrowd = 18;  // notes at once: two more than may sound

// The frame a note of a song's time ms sounds on in the render.
std::uint64_t noteFrame(std::uint64_t ms) {
    return std::uint64_t(framesInMillis(ms, kDefaultMixerRate) + kStartLatencyFrames);
}

std::string at(std::uint64_t ms) { return clockTime(noteFrame(ms), kDefaultMixerRate); }

// Two squares at 2/3 of full scale meet at 2 s, straight ahead and close, and their sum clips;
// at 4 s one song starts eighteen silent notes at once; a third waits past the end; nothing rings
// after 5 s.
void writeScene(const TempDir& dir) {
    WavData square;
    for (int i = 0; i < 2205; ++i) square.samples.push_back(i / 25 % 2 == 0 ? 22000 : -22000);
    ASSERT_TRUE(writeWav(dir.file("square.wav"), square));
    WavData silent;
    silent.samples.assign(22050, 0);
    ASSERT_TRUE(writeWav(dir.file("silent.wav"), silent));
    std::string crowd;
    for (int i = 0; i < kCrowd; ++i) crowd += (i == 0 ? "s" : ", 0, s");
    dir.write("playlist.txt",
              "loud = (_main = (2000, q); _param = (1, 0, 0); q = \"square.wav\";);\n"
              "louder = (_main = (2000, q); _param = (1, 0, 0); q = \"square.wav\";);\n"
              "// a comment line, so that the places below are not simply the statement's count\n"
              "crowd = (_main = (4000, " +
                  crowd +
                  "); _param = (1, 90, 0); s = \"silent.wav\";);\n"
                  "late = (_main = (20000, s); _param = (1, 270, 0); s = \"silent.wav\";);\n");
}

std::vector<std::string> errorLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t found = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++found;
    return found;
}

TEST(ReportTest, EachWarningStandsAtItsPlaceAndTime) {
    TempDir dir;
    writeScene(dir);
    ProgramRunner program(dir.path());
    ASSERT_EQ(program.runToEnd({"--seed", "3", "--length", "10s", "--report", "page.html"}), 0)
        << program.errorOutput();
    const std::vector<std::string> lines = errorLines(program.errorOutput());
    ASSERT_GE(lines.size(), 4u) << program.errorOutput();
    const std::size_t last = lines.size() - 1;
    EXPECT_EQ(lines[last - 3],
              "playlist.txt:4:1: warning: song \"crowd\": 2 notes refused in 10s, "
              "the first at " +
                  at(4000) + " (16 sounds were ringing)");
    EXPECT_EQ(lines[last - 2], "playlist.txt:5:1: warning: song \"late\": never sounds in 10s");
    const std::regex clips(
        "playlist\\.txt: warning: the mix clips on ([0-9]+) samples in 10s, the first at " +
        at(2000) +
        " \\(loud, louder\\); their peaks alone add up to \\+([0-9.]+) dBFS, which no --gain "
        "undoes: move them apart or farther");
    std::smatch clipped;
    ASSERT_TRUE(std::regex_match(lines[last - 1], clipped, clips)) << lines[last - 1];
    // Both channels of every crest of the square, from 2 s on, for 100 ms.
    EXPECT_GT(std::stoi(clipped[1]), 2 * 2205 / 2);
    // The silence after the crowd's second of silent notes ends the take.
    const std::uint64_t quietFrom = noteFrame(4000) + 22050;
    const std::string expectedSummary =
        "quellvar: report of 10s: 4 songs, integrated [-0-9.]+ LUFS, range [0-9.]+ LU, true peak "
        "[-0-9.]+ dBTP, " +
        clipped[1].str() + " clipped samples, at most 16 voices, longest silence " +
        lengthText(10 * 22050 - quietFrom, kDefaultMixerRate) + " from " +
        clockTime(quietFrom, kDefaultMixerRate) + "; written to page\\.html";
    EXPECT_TRUE(std::regex_match(lines[last], std::regex(expectedSummary))) << lines[last];
    // Standard output is a render's.
    EXPECT_EQ(program.lines().front(), "Quellvar ver 1.0.1") << joinLines(program.lines());

    // The page: a lane per song, a mark per note played (2 squares, 16 silent) and refused.
    const std::string page = fileBytes(dir.file("page.html"));
    EXPECT_EQ(occurrences(page, "<g class=\"song\">"), 4u);
    EXPECT_EQ(occurrences(page, "<rect class=\"n "), 18u);
    EXPECT_EQ(occurrences(page, "<rect class=\"r\""), 2u);

    // Each square alone peaks near 22000, straight ahead and close: both at once near 44000,
    // +2.6 dBFS.
    EXPECT_NEAR(std::stod(clipped[2]), 2.56, 0.15);
}

TEST(ReportTest, ASongAloneMakesTheChoicesItMakesInTheScene) {
    TempDir dir;
    writeScene(dir);
    ProgramRunner program(dir.path());
    ASSERT_EQ(program.runToEnd({"--seed", "3", "--length", "10s", "--solo", "loud", "--loudness"}),
              0)
        << program.errorOutput();
    const std::vector<std::string> lines = errorLines(program.errorOutput());
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(
        lines.back(),
        std::regex("quellvar: loudness of 10s: integrated -[0-9.]+ LUFS, sample peak -3\\.5 dBFS")))
        << lines.back();
    ProgramRunner missing(dir.path());
    EXPECT_EQ(missing.runToEnd({"--length", "1s", "--solo", "nobody", "--loudness"}), 2);
    EXPECT_NE(missing.errorOutput().find("quellvar: no song \"nobody\" in playlist.txt"),
              std::string::npos)
        << missing.errorOutput();
}

TEST(ReportTest, TheSharesHeardStandBesideTheSharesTheWeightsGive) {
    TempDir dir;
    WavData click;
    click.samples.assign(100, 1000);
    ASSERT_TRUE(writeWav(dir.file("a.wav"), click));
    ASSERT_TRUE(writeWav(dir.file("b.wav"), click));
    // Half the passes play a, the other half b then a: a pass makes 1 a and 0.5 b on average.
    dir.write("playlist.txt",
              "pick = (_main = (c, 50); _param = (_infinite, 0, 0);"
              " c = (\"a.wav\" : (\"b.wav\", 0, \"a.wav\") = 1 : 1););");
    ProgramRunner program(dir.path());
    ASSERT_EQ(program.runToEnd({"--seed", "9", "--length", "1m", "--report", "page.html"}), 0)
        << program.errorOutput();
    const std::string page = fileBytes(dir.file("page.html"));
    std::smatch heard;
    ASSERT_TRUE(std::regex_search(page, heard,
                                  std::regex("a\\.wav: [0-9]+ \\(([0-9.]+)%, weights 66\\.7%\\)")));
    EXPECT_NEAR(std::stod(heard[1]), 66.7, 5);
    ASSERT_TRUE(std::regex_search(page, heard,
                                  std::regex("b\\.wav: [0-9]+ \\(([0-9.]+)%, weights 33\\.3%\\)")));
    EXPECT_NEAR(std::stod(heard[1]), 33.3, 5);
}

TEST(ReportTest, ASceneThatNeverEndsNeedsALength) {
    TempDir dir;
    dir.write("playlist.txt",
              "a = (_main = (s, 100); _param = (_infinite, 0, 0); s = \"s.wav\";);");
    WavData click;
    click.samples.assign(100, 1000);
    ASSERT_TRUE(writeWav(dir.file("s.wav"), click));
    ProgramRunner program(dir.path());
    EXPECT_EQ(program.runToEnd({"--report", "page.html"}), 2);
    EXPECT_NE(program.errorOutput().find("give its length with --length"), std::string::npos)
        << program.errorOutput();
}

TEST(ReportTest, ARenderTheEventsAndAReportAtOnceWriteAllThree) {
    TempDir dir;
    writeScene(dir);
    ProgramRunner program(dir.path());
    ASSERT_EQ(program.runToEnd({"--seed", "3", "--length", "6s", "--render", "take.wav", "--events",
                                "events.jsonl", "--report", "page.html"}),
              0)
        << program.errorOutput();
    EXPECT_EQ(fileSize(dir.file("take.wav")), long(44 + 6 * 22050 * 4));
    // The events file and the page read the same events: every note and refusal of the take.
    std::istringstream lines(fileBytes(dir.file("events.jsonl")));
    std::int64_t takeStart = 0;
    std::size_t notes = 0;
    std::size_t refused = 0;
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json event = nlohmann::json::parse(line);
        if (event["event"] == "capture_start") takeStart = event["frame"];
        if (event["event"] != "note" && event["event"] != "refused") continue;
        if (event["frame"].get<std::int64_t>() - takeStart >= 6 * 22050) continue;
        ++(event["event"] == "note" ? notes : refused);
    }
    EXPECT_EQ(notes, 18u);
    EXPECT_EQ(refused, 2u);
    const std::string page = fileBytes(dir.file("page.html"));
    EXPECT_EQ(occurrences(page, "<rect class=\"n "), notes);
    EXPECT_EQ(occurrences(page, "<rect class=\"r\""), refused);
}

}  // namespace
