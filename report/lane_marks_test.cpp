/*
 * Drives lanes of 4 columns of 10 frames, which cover 40 frames before a merge, through three
 * states: room for every mark, more marks than columns, and a note past the last column.
 */
#include "report/lane_marks.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(LaneMarks, KeepsEveryMarkWhileTheLaneHasRoom) {
    LaneMarks lane(4, 10);
    lane.add(5, 1, false);
    lane.add(15, 2, true);
    lane.add(39, 1, false);
    ASSERT_TRUE(lane.singleMarks());
    ASSERT_EQ(lane.marks().size(), 3u);
    EXPECT_EQ(lane.marks()[1].frame, 15u);
    EXPECT_EQ(lane.marks()[1].sound, 2u);
    EXPECT_TRUE(lane.marks()[1].refused);
    EXPECT_EQ(lane.step(), 10u);
}

TEST(LaneMarks, CountsNotesPerColumnOnceThereAreMoreThanColumns) {
    LaneMarks lane(4, 10);
    // Five notes in the first column, four of sound 3; one refused in the last.
    for (std::uint64_t frame : {0, 2, 4, 6}) lane.add(frame, 3, false);
    lane.add(8, 1, false);
    // The fifth note has already dropped the marks; this sixth one is only counted, in column 35 /
    // 10 = 3.
    lane.add(35, 0, true);
    EXPECT_FALSE(lane.singleMarks());
    EXPECT_TRUE(lane.marks().empty());
    EXPECT_EQ(lane.columns()[0].notes, 5u);
    EXPECT_EQ(lane.columns()[0].sound, 3u);
    EXPECT_EQ(lane.columns()[3].refused, 1u);
}

TEST(LaneMarks, MergesColumnsWhenNotesComePastTheLast) {
    LaneMarks lane(4, 10);
    lane.add(5, 2, false);
    lane.add(15, 2, false);
    lane.add(25, 1, false);
    lane.add(95, 1, false);  // past 40: the step doubles twice, to 40
    // Frames 5, 15 and 25 now share column 0, where two votes for sound 2 outweigh one for sound
    // 1; 95 / 40 lands in column 2.
    EXPECT_EQ(lane.step(), 40u);
    EXPECT_EQ(lane.columns()[0].notes, 3u);
    EXPECT_EQ(lane.columns()[0].sound, 2u);
    EXPECT_EQ(lane.columns()[1].notes, 0u);
    EXPECT_EQ(lane.columns()[2].notes, 1u);
    EXPECT_TRUE(lane.singleMarks());
}

}  // namespace
