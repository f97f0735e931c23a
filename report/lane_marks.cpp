/*
 * Counts each note in the column of its frame and keeps a running majority vote on the column's
 * sound. The single marks are kept beside the counts until they would outnumber the columns. Since
 * the columns are filled from the first note on, nothing has to be recounted when the marks are
 * dropped.
 */
#include "report/lane_marks.h"

#include <algorithm>

namespace {

// One more vote for sound in a column's majority vote.
void vote(LaneMarks::Column* column, std::uint32_t sound, std::uint32_t weight) {
    if (column->votes == 0) {
        column->sound = sound;
        column->votes = weight;
    } else if (column->sound == sound) {
        column->votes += weight;
    } else if (column->votes >= weight) {
        column->votes -= weight;
    } else {
        // A weight of 3 for sound 7 against 2 votes for sound 5 leaves sound 7 with 1 vote.
        column->sound = sound;
        column->votes = weight - column->votes;
    }
}

}  // namespace

LaneMarks::LaneMarks(std::size_t columns, std::uint64_t initialStep)
    : counts(std::max<std::size_t>(columns, 2)),
      frameStep(std::max<std::uint64_t>(initialStep, 1)) {
    kept.reserve(counts.size());
}

void LaneMarks::add(std::uint64_t frame, std::uint32_t sound, bool refused) {
    while (frame / frameStep >= counts.size()) mergePairs();
    Column& column = counts[std::size_t(frame / frameStep)];
    if (refused) {
        ++column.refused;
    } else {
        ++column.notes;
        vote(&column, sound, 1);
    }
    if (overflowed) return;
    if (kept.size() == counts.size()) {
        overflowed = true;
        kept.clear();
        kept.shrink_to_fit();
        return;
    }
    kept.push_back(Mark{frame, sound, refused});
}

void LaneMarks::mergePairs() {
    // Rounded up, so that with an odd count the last column moves down alone: 5 columns become 3.
    const std::size_t halves = (counts.size() + 1) / 2;
    // Merging in place works because i never passes 2 * i: no column is overwritten before it is
    // read.
    for (std::size_t i = 0; i < halves; ++i) {
        Column merged = counts[2 * i];
        if (2 * i + 1 < counts.size()) {
            const Column& second = counts[2 * i + 1];
            merged.notes += second.notes;
            merged.refused += second.refused;
            if (second.votes != 0) vote(&merged, second.sound, second.votes);
        }
        counts[i] = merged;
    }
    std::fill(counts.begin() + std::ptrdiff_t(halves), counts.end(), Column{});
    frameStep *= 2;
}
