/*
 * Splits each span over the buckets it touches, weighting its value by the frames that fall in
 * each. Before that, pairs are merged until the span's last frame has a bucket. Buckets store sums
 * rather than means, so merging is plain addition and the division waits until the points are
 * read.
 */
#include "measure/bounded_series.h"

#include <algorithm>
#include <limits>

namespace {

// Any number beats minus infinity in std::max, so an empty bucket never affects the highest of the
// one it merges with.
constexpr double kNothing = -std::numeric_limits<double>::infinity();

}  // namespace

// A step of zero would make add divide by zero, and doubling could not raise it, so it starts at 1
// or more.
BoundedSeries::BoundedSeries(std::size_t capacity, std::uint64_t initialStep)
    : buckets(std::max<std::size_t>(capacity, 2), Bucket{kNothing, 0, 0}),
      frameStep(std::max<std::uint64_t>(initialStep, 1)) {}

void BoundedSeries::add(std::uint64_t begin, std::uint64_t end, double value) {
    if (end <= begin) return;
    while ((end - 1) / frameStep >= buckets.size()) mergePairs();
    // end is exclusive, so end - 1 picks the last bucket. With a step of 10, the span from 5 to 25
    // gives 5, 10 and 5 frames to buckets 0, 1 and 2.
    for (std::uint64_t index = begin / frameStep; index <= (end - 1) / frameStep; ++index) {
        const std::uint64_t from = std::max(begin, index * frameStep);
        const std::uint64_t to = std::min(end, (index + 1) * frameStep);
        Bucket& bucket = buckets[std::size_t(index)];
        bucket.highest = std::max(bucket.highest, value);
        bucket.sum += value * double(to - from);
        bucket.frames += to - from;
    }
}

void BoundedSeries::mergePairs() {
    // Rounding up keeps the last bucket of an odd count, which has no partner: 5 buckets become 3.
    const std::size_t kept = (buckets.size() + 1) / 2;
    // Going upwards in place works because slot i is written only after 2i and 2i + 1 are read,
    // and later rounds read only higher slots.
    for (std::size_t i = 0; i < kept; ++i) {
        Bucket merged = buckets[2 * i];
        if (2 * i + 1 < buckets.size()) {
            const Bucket& second = buckets[2 * i + 1];
            merged.highest = std::max(merged.highest, second.highest);
            merged.sum += second.sum;
            merged.frames += second.frames;
        }
        buckets[i] = merged;
    }
    // The tail still holds buckets already merged into the front; left there, their frames would
    // count twice.
    std::fill(buckets.begin() + std::ptrdiff_t(kept), buckets.end(), Bucket{kNothing, 0, 0});
    frameStep *= 2;
}

std::vector<BoundedSeries::Point> BoundedSeries::points() const {
    std::vector<Point> points;
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        const Bucket& bucket = buckets[i];
        if (bucket.frames == 0) continue;
        points.push_back(Point{std::uint64_t(i) * frameStep, bucket.frames, bucket.highest,
                               bucket.sum / double(bucket.frames)});
    }
    return points;
}
