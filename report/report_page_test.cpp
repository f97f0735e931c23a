#include "report/report_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/scene_recorder.h"

namespace {

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t found = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++found;
    return found;
}

// A scene of two songs over hours, a note every second from each, every 97th refused; the page
// of it. The mix is not fed (measuring a day of it would take a minute): the page's size comes from
// the notes.
std::string pageOfHours(std::uint64_t hours, std::uint64_t* notes, std::uint64_t* refused) {
    constexpr int kRate = 8000;
    const std::uint64_t length = hours * 3600 * kRate;
    SceneRecorder recorder(kRate, {ChannelWeight::kFront},
                           {{"a <b>", 0, 0, "", {}}, {"c", 90, 200, "", {}}}, length);
    *notes = 0;
    *refused = 0;
    for (std::uint64_t s = 0; s < length / kRate; ++s) {
        for (int song = 0; song < 2; ++song) {
            ReportNote note;
            note.song = song;
            note.sound = std::uint32_t(s % 3);
            note.frame = s * kRate + std::uint64_t(song) * 100;
            note.frames = kRate / 2;
            note.refused = (s + std::uint64_t(song)) % 97 == 0;
            recorder.addNote(note);
            ++*(note.refused ? refused : notes);
        }
    }
    SceneReport report;
    report.playlist = "p.txt";
    report.sounds = {"x.wav", "y.wav", "z.wav"};
    recorder.finish(&report);
    report.frames = length;
    return reportPage(report);
}

TEST(ReportPage, MarksEveryNoteWhileTheLanesHaveRoom) {
    SceneRecorder recorder(1000, {ChannelWeight::kFront},
                           {{"a <b>", 0, 0, "", {}}, {"c", 90, 200, "", {}}}, 10000);
    for (std::uint64_t at = 0; at < 10000; at += 700) {
        ReportNote note;
        note.song = int(at / 700 % 2);
        note.sound = std::uint32_t(at % 3);
        note.frame = at;
        note.frames = 300;
        note.refused = at % 2100 == 0;
        recorder.addNote(note);
    }
    const std::vector<short> silence(10000, 0);
    recorder.addFrames(silence.data(), silence.size());
    SceneReport report;
    report.playlist = "p.txt";
    report.sounds = {"x.wav", "y.wav", "z.wav"};
    recorder.finish(&report);
    const std::string page = reportPage(report);

    // 15 notes, at 0, 2100, 4200, 6300 and 8400 refused.
    EXPECT_EQ(occurrences(page, "<rect class=\"n "), 10u);
    EXPECT_EQ(occurrences(page, "<rect class=\"r\""), 5u);
    EXPECT_EQ(occurrences(page, "<g class=\"song\">"), 2u);
    EXPECT_NE(page.find("a &lt;b&gt; (0\xC2\xB0, 0)"), std::string::npos);
    EXPECT_NE(page.find("c (90\xC2\xB0, 200)"), std::string::npos);
    EXPECT_NE(page.find(">00:00:05</text>"), std::string::npos);  // the axis
    EXPECT_EQ(page.find("<script"), std::string::npos);
    // Nothing to fetch: the one address is the SVG namespace's name.
    EXPECT_EQ(occurrences(page, "http"), 1u);
}

TEST(ReportPage, ADaysPageCountsNotesPerColumnAndStaysSmall) {
    std::uint64_t notes = 0;
    std::uint64_t refused = 0;
    const std::string hour = pageOfHours(1, &notes, &refused);
    const std::string day = pageOfHours(24, &notes, &refused);
    EXPECT_EQ(occurrences(day, "<rect class=\"n "), 0u);
    EXPECT_GT(occurrences(day, "<rect class=\"d "), 1000u);
    EXPECT_GT(occurrences(day, "<rect class=\"rd\""), 0u);
    EXPECT_LT(day.size(), 3u * 1024 * 1024);
    // An hour's lanes already count per column; the day's have a refusal in every column.
    EXPECT_LT(day.size(), 2 * hour.size());
}

}  // namespace
