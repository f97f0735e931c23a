/*
 * Checks the report's wording, mostly by comparing whole strings. The first test covers the time
 * formats; the second sends a small scene through SceneRecorder and reads the warnings and summary
 * made from it; the third fills a SceneReport by hand, to set the true peak exactly.
 */
#include "report/report_warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/report_time.h"
#include "report/scene_recorder.h"

namespace {

constexpr int kRate = 1000;  // a frame a millisecond, so times read as frames

TEST(ReportTime, WritesClockTimesAndLengths) {
    struct Case {
        std::uint64_t frames;
        const char* clock;
        const char* length;
    };
    // The sixth case is an hour plus 192.25 s, or 3 min 12.25 s: units are joined and the
    // fraction's trailing zero goes. The whole hours show that empty units are left out.
    const Case cases[] = {
        {0, "00:00:00.000", "0s"},         {250, "00:00:00.250", "250ms"},
        {2500, "00:00:02.500", "2.5s"},    {90000, "00:01:30.000", "1m30s"},
        {3600000, "01:00:00.000", "1h"},   {3600000 + 192250, "01:03:12.250", "1h3m12.25s"},
        {86400000, "24:00:00.000", "24h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        EXPECT_EQ(clockTime(c.frames, kRate), c.clock);
        EXPECT_EQ(lengthText(c.frames, kRate), c.length);
    }
    EXPECT_EQ(clockSeconds(3600000 + 192250, kRate), "01:03:12");
    // At a rate other than 1000 the frames need converting: 132300 / 44100 is 3 s.
    EXPECT_EQ(clockTime(44100 * 3, 44100), "00:00:03.000");
}

std::vector<ReportSong> threeSongs() {
    return {{"birds", 300, 60, "scene.txt:3:1", {}},
            {"wind", 0, 110, "scene.txt:9:1", {}},
            {"quiet", 90, 10, "scene.txt:14:1", {}}};
}

ReportNote note(int song, std::uint64_t frame, std::uint64_t frames) {
    ReportNote made;
    made.song = song;
    made.frame = frame;
    made.frames = frames;
    return made;
}

// Frames of stereo at one value on both channels.
void feed(SceneRecorder* recorder, std::uint64_t frames, short value) {
    const std::vector<short> samples(std::size_t(frames) * 2, value);
    recorder->addFrames(samples.data(), frames);
}

TEST(ReportWarnings, SayWhatSongsAndTheMixDidAtTheirPlaces) {
    SceneRecorder recorder(kRate, {ChannelWeight::kFront, ChannelWeight::kFront}, threeSongs(),
                           60000);
    // birds rings from 1 s to 4 s and wind from 2 s to 5 s; two notes of birds are refused while
    // both ring, and the mix holds full scale from 3 s for 10 frames.
    recorder.addNote(note(0, 1000, 3000));
    recorder.addNote(note(1, 2000, 3000));
    ReportNote refused = note(0, 2500, 100);
    refused.refused = true;
    refused.channelsFull = true;
    recorder.addNote(refused);
    // The later refusal raises the count to 2 but leaves the first time at 2.5 s.
    refused.frame = 2700;
    recorder.addNote(refused);
    // The samples follow the notes, since a clipped moment is credited only to notes already
    // given. 3000 + 10 + 56990 frames make up the minute.
    feed(&recorder, 3000, 1000);
    feed(&recorder, 10, 32767);
    feed(&recorder, 60000 - 3010, 1000);
    SceneReport report;
    report.playlist = "scene.txt";
    report.pageFile = "night.html";
    recorder.finish(&report);
    // Set after finish, which overwrites songFigures. These two peaks are amplitudes of 0.501 and
    // 1, whose sum of 1.501 gives the +3.5 dBFS expected below.
    report.songFigures[0].soloPeak = -6;
    report.songFigures[1].soloPeak = 0;

    const std::vector<std::string> expected = {
        "scene.txt:3:1: warning: song \"birds\": 2 notes refused in 1m, the first at "
        "00:00:02.500 (2 sounds were ringing)",
        "scene.txt:14:1: warning: song \"quiet\": never sounds in 1m",
        "scene.txt: warning: the mix clips on 20 samples in 1m, the first at 00:00:03.000 (birds, "
        "wind); their peaks alone add up to +3.5 dBFS, which no --gain undoes: move them apart or "
        "farther",
    };
    EXPECT_EQ(reportWarnings(report), expected);
    const std::string summary = reportSummary(report);
    EXPECT_NE(summary.find("quellvar: report of 1m: 3 songs, integrated "), std::string::npos)
        << summary;
    EXPECT_NE(summary.find(" LUFS, range "), std::string::npos) << summary;
    // Ten full-scale frames on two channels are 20 samples. The last played note ends at 5 s,
    // leaving 55 s of the minute silent.
    EXPECT_NE(summary.find("20 clipped samples, at most 2 voices, longest silence 55s from "
                           "00:00:05.000; written to night.html"),
              std::string::npos)
        << summary;
}

TEST(ReportWarnings, GiveTheGainThatBringsATruePeakUnderTheLimit) {
    SceneReport report;
    report.playlist = "p.txt";
    report.rate = kRate;
    report.frames = 3600000;
    report.gainDb = -2;
    report.songs = {{"a", 0, 0, "p.txt:1:1", {}}};
    SongFigures played;
    // Played notes keep the "never sounds" line out of the results.
    played.notes = 3;
    report.songFigures = {played};
    struct Case {
        double truePeak;
        const char* warning;  // empty: none
    };
    // A peak of -1.0 is on the limit, not above it, so nothing is said. From a gain of -2, a peak
    // of -0.36 wants -2.64, rounded down to -2.7; a peak of -0.0 wants exactly -3 and is itself
    // written without its sign.
    const Case cases[] = {
        {-1.5, ""},
        {-1.0, ""},
        {-0.36,
         "p.txt: warning: the true peak reaches -0.4 dBTP in 1h, above -1.0 dBTP; --gain "
         "-2.7 brings it under"},
        {-0.0,
         "p.txt: warning: the true peak reaches 0.0 dBTP in 1h, above -1.0 dBTP; --gain -3 "
         "brings it under"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.truePeak);
        report.mix.loudness.truePeak = c.truePeak;
        const std::vector<std::string> warnings = reportWarnings(report);
        if (*c.warning == '\0') {
            EXPECT_TRUE(warnings.empty());
        } else {
            EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
        }
    }
}

}  // namespace
