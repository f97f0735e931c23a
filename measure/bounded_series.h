// A value over a stream's frames (voices ringing, a loudness), kept in a fixed number of buckets
// whatever the stream's length, for a curve drawn over the whole of it. Each bucket covers step
// frames and holds the highest value and the mean over the frames given to it; when a span
// reaches past the last bucket, neighbours merge in pairs and the step doubles. So a day's feed
// holds what a minute's does, at the finest resolution that fits.
//
// Spans may come in any order; frames no span covered count as not given. Allocates only when
// made. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class BoundedSeries {
public:
    struct Point {
        std::uint64_t start;   // the bucket's first frame
        std::uint64_t frames;  // the frames of it given a value
        double highest;
        double mean;  // over the frames given
    };

    // capacity: buckets kept, at least 2; initialStep: the frames of a bucket until the first
    // merge.
    BoundedSeries(std::size_t capacity, std::uint64_t initialStep);

    // The value over frames [begin, end); nothing when the span is empty.
    void add(std::uint64_t begin, std::uint64_t end, double value);

    std::uint64_t step() const { return frameStep; }
    // The buckets given any frame, in frame order.
    std::vector<Point> points() const;

private:
    struct Bucket {
        double highest;
        double sum;  // value times frames, over the frames given
        std::uint64_t frames;
    };
    void mergePairs();

    std::vector<Bucket> buckets;  // capacity of them, the unused ones empty
    std::uint64_t frameStep;
};
