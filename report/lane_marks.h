// The marks of one song's lane on the page: every note at its frame, coloured by its sound, and
// the refused ones apart, for as long as the lane has fewer notes than columns; beyond that, the
// notes per column, which is all a lane of that many pixels could show. The columns cover step
// frames each; when a note comes past the last, neighbours merge in pairs and the step doubles
// (as measure/bounded_series.h does), so a day's lane holds what a minute's does. Memory: at most
// columns marks and columns counts, whatever the length. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class LaneMarks {
public:
    struct Mark {
        std::uint64_t frame;
        std::uint32_t sound;
        bool refused;
    };
    struct Column {
        std::uint32_t notes = 0;    // played
        std::uint32_t refused = 0;  // refused
        // The sound most of its played notes had (a majority vote: exact whenever one sound
        // has more than half of them).
        std::uint32_t sound = 0;
        std::uint32_t votes = 0;
    };

    // columns: at least 2; initialStep: the frames of a column until the first merge.
    LaneMarks(std::size_t columns, std::uint64_t initialStep);

    void add(std::uint64_t frame, std::uint32_t sound, bool refused);

    // True while every note is kept as a mark; false once there were more than columns.
    bool singleMarks() const { return !overflowed; }
    const std::vector<Mark>& marks() const { return kept; }  // in the order given
    const std::vector<Column>& columns() const { return counts; }
    std::uint64_t step() const { return frameStep; }

private:
    void mergePairs();

    std::vector<Mark> kept;
    bool overflowed = false;
    std::vector<Column> counts;
    std::uint64_t frameStep;
};
