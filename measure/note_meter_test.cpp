/*
 * Checks the note meter against hand-made scenes, late notes and a day-long feed. Each test adds
 * its notes, calls finish, and then reads the voices, silences and late count. The table of scenes
 * also adds up the curve and compares it with the notes themselves, so a stretch lost or counted
 * twice shows.
 */
#include "measure/note_meter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Found by argument lookup, beside the type, for the expectations' comparisons and messages.
static bool operator==(const FrameStretch& a, const FrameStretch& b) {
    return a.start == b.start && a.frames == b.frames;
}

static std::ostream& operator<<(std::ostream& out, const FrameStretch& s) {
    return out << "{" << s.start << ", " << s.frames << "}";
}

namespace {

TEST(NoteMeter, CountsVoicesAndSilencesFromIntervals) {
    struct Case {
        const char* name;
        std::vector<NoteInterval> notes;  // start, frames, song
        std::uint64_t length;
        int mostVoices;
        std::uint64_t mostVoicesAt;
        FrameStretch silence;
        std::vector<FrameStretch> songSilences;  // songs 0 and 1
    };
    // Silences are given as {start, frames}. In the case of the most voices counted where first
    // reached, two voices ring at 2 and again at 25, and 2 is kept; song 1 sounds over [2, 5) and
    // [25, 35), so its longest silence is {5, 20}.
    const std::vector<Case> cases = {
        {"no note", {}, 100, 0, 0, {0, 100}, {{0, 100}, {0, 100}}},
        {"one note", {{10, 20, 0}}, 100, 1, 10, {30, 70}, {{30, 70}, {0, 100}}},
        {"touching notes neither overlap nor leave a silence",
         {{0, 10, 0}, {10, 10, 1}},
         20,
         1,
         0,
         {0, 0},
         {{10, 10}, {0, 10}}},
        {"one frame apart", {{0, 10, 0}, {11, 9, 0}}, 20, 1, 0, {10, 1}, {{10, 1}, {0, 20}}},
        {"overlapping notes",
         {{0, 10, 0}, {5, 10, 1}, {9, 3, 0}},
         15,
         3,
         9,
         {0, 0},
         {{12, 3}, {0, 5}}},
        {"notes starting together", {{4, 10, 0}, {4, 10, 1}}, 14, 2, 4, {0, 4}, {{0, 4}, {0, 4}}},
        {"the most voices counted where first reached",
         {{0, 10, 0}, {2, 3, 1}, {20, 10, 0}, {25, 10, 1}},
         40,
         2,
         2,
         {10, 10},
         {{10, 10}, {5, 20}}},
        {"a note nested in a longer one",
         {{0, 100, 0}, {10, 5, 1}, {50, 5, 1}},
         100,
         2,
         10,
         {0, 0},
         {{0, 0}, {55, 45}}},
        {"the first of two equal silences",
         {{10, 10, 0}, {30, 10, 0}},
         40,
         1,
         10,
         {0, 10},
         {{0, 10}, {0, 40}}},
        {"a note ringing past the end", {{90, 200, 0}}, 100, 1, 90, {0, 90}, {{0, 90}, {0, 100}}},
        {"a note of no length rings nothing",
         {{10, 0, 0}, {30, 5, 1}},
         40,
         1,
         30,
         {0, 30},
         {{0, 40}, {0, 30}}},
        {"a song no note names counts for the scene",
         {{10, 5, 7}},
         20,
         1,
         10,
         {0, 10},
         {{0, 20}, {0, 20}}},
        {"notes out of order within the window",
         {{20, 10, 0}, {5, 5, 1}},
         40,
         1,
         5,
         {10, 10},
         {{0, 20}, {10, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No start in the table reaches 100, so the window holds every note until finish, which
        // measures them sorted. Only songs 0 and 1 are known, so a note of song 7 counts for the
        // scene alone.
        NoteMeter meter(2, 100);
        for (const NoteInterval& note : c.notes) meter.add(note);
        meter.finish(c.length);
        EXPECT_EQ(meter.mostVoices(), c.mostVoices);
        EXPECT_EQ(meter.mostVoicesAt(), c.mostVoicesAt);
        EXPECT_EQ(meter.longestSilence(), c.silence);
        for (int song = 0; song < 2; ++song)
            EXPECT_EQ(meter.longestSilence(song), c.songSilences[std::size_t(song)])
                << "song " << song;
        EXPECT_EQ(meter.lateNotes(), 0u);

        // The curve holds every frame up to the length, at the voices ringing in it.
        double ringing = 0, highest = 0;
        std::uint64_t frames = 0;
        for (const BoundedSeries::Point& point : meter.voicesCurve().points()) {
            // A point's mean times its frames gives voice-frames, a sum that stays the same
            // however the curve merges its buckets.
            ringing += point.mean * double(point.frames);
            frames += point.frames;
            highest = std::max(highest, point.highest);
        }
        double expected = 0;
        // A note counts up to the scene's end: {90, 200} in a length of 100 adds 10. The three
        // overlapping notes add 10 + 10 + 3 = 23.
        for (const NoteInterval& note : c.notes)
            if (note.start < c.length)
                expected += double(std::min(note.start + note.frames, c.length) - note.start);
        EXPECT_EQ(frames, c.length);
        EXPECT_DOUBLE_EQ(ringing, expected);
        EXPECT_EQ(highest, c.mostVoices);
    }
}

// A note later than the window is taken from where the measurement stands, and counted.
TEST(NoteMeter, TakesALateNoteFromWhereItStands) {
    // With a window of 0 each note is measured as soon as it is given, so the first one moves the
    // cursor to 20.
    NoteMeter meter(1, 0);
    meter.add({20, 10, 0});
    meter.add({5, 20, 0});  // rings on to 25, past where the measurement stands
    meter.add({8, 2, 0});   // rang and ended before it
    meter.finish(40);
    EXPECT_EQ(meter.lateNotes(), 2u);
    // The second note is cut to [20, 25) and rings with the first, which makes two voices at 20.
    // The third ended at 10 and adds no voice, yet counts as late.
    EXPECT_EQ(meter.mostVoices(), 2);
    EXPECT_EQ(meter.mostVoicesAt(), 20u);
    // The silence before 20 was settled by the first note, so the late ones do not shorten it; the
    // one after it, from 30 to 40, is shorter.
    EXPECT_EQ(meter.longestSilence(), (FrameStretch{0, 20}));
}

// A day of notes at 22050 Hz: the curve stays in its buckets and the figures come out whole.
TEST(NoteMeter, ADayOfNotesFitsItsCurve) {
    constexpr std::uint64_t kSecond = 22050;
    constexpr std::uint64_t kDay = 24 * 3600 * kSecond;
    // The one-second window covers the noon notes, which are given after the second song's note at
    // 100 but start at 50 and 60.
    NoteMeter meter(3, kSecond, 500);
    constexpr std::uint64_t kNoon = 12 * 3600;
    for (std::uint64_t s = 0; s + 2 < 24 * 3600; ++s) {
        for (int song = 0; song < 3; ++song) {
            if (song == 2 && s > 3600) continue;  // the third song falls silent after an hour
            // Songs start 100 frames apart and ring for half a second, so they overlap within a
            // second but are over before the next one begins.
            meter.add({s * kSecond + std::uint64_t(song) * 100, kSecond / 2, song});
        }
        if (s == kNoon) {  // two long notes at noon: four voices once the second song's starts
            meter.add({s * kSecond + 50, 5 * kSecond, 0});
            meter.add({s * kSecond + 60, 5 * kSecond, 1});
        }
    }
    meter.finish(kDay);
    EXPECT_EQ(meter.mostVoices(), 4);
    // At noon the starts at 0, 50, 60 and 100 bring the voices from one to four. The long notes
    // meet both songs again in the following seconds, but four is not exceeded, so the first time
    // stands.
    EXPECT_EQ(meter.mostVoicesAt(), kNoon * kSecond + 100);
    EXPECT_LE(meter.voicesCurve().points().size(), 500u);
    // The third song's last note starts 200 frames into second 3600 and rings for half a second;
    // its silence runs from there to the end of the day, closed by finish.
    EXPECT_EQ(meter.longestSilence(2), (FrameStretch{3600 * kSecond + 200 + kSecond / 2,
                                                     kDay - (3600 * kSecond + 200 + kSecond / 2)}));
    EXPECT_EQ(meter.lateNotes(), 0u);
}

}  // namespace
