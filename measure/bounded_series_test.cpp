/*
 * Checks the series through its step and its points, the only results it exposes. A table of small
 * cases pins down splitting, averaging and merging with exact numbers, and a long feed then checks
 * that many merges in a row lose no frames and keep the mean. Each case builds its own series,
 * since spans and merges accumulate in one.
 */
#include "measure/bounded_series.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Found by argument lookup, beside the type, for the expectations' comparisons and messages.
static bool operator==(const BoundedSeries::Point& a, const BoundedSeries::Point& b) {
    // Doubles are compared exactly, which suits the table because its sums and means are small
    // whole numbers.
    return a.start == b.start && a.frames == b.frames && a.highest == b.highest && a.mean == b.mean;
}

static std::ostream& operator<<(std::ostream& out, const BoundedSeries::Point& p) {
    return out << "{" << p.start << ", " << p.frames << ", " << p.highest << ", " << p.mean << "}";
}

namespace {

// The arguments of one add call; end is exclusive.
struct Span {
    std::uint64_t begin, end;
    double value;
};

TEST(BoundedSeries, KeepsHighestAndMeanPerBucket) {
    struct Case {
        const char* name;
        std::size_t capacity;
        std::uint64_t step;
        std::vector<Span> spans;
        std::uint64_t expectedStep;
        std::vector<BoundedSeries::Point> expected;
    };
    // Two cases traced: with 2 buckets of step 1, the span from 2 to 4 forces one merge, and the
    // first bucket then holds 1 and 5 over 2 frames, so highest 5 and mean 3. With 4 buckets of
    // step 1, frame 999 needs eight doublings, since 999 / 128 is 7 but 999 / 256 is 3, and bucket
    // 3 starts at frame 768.
    const std::vector<Case> cases = {
        {"one span a bucket",
         4,
         10,
         {{0, 10, 1}, {10, 20, 3}},
         10,
         {{0, 10, 1, 1}, {10, 10, 3, 3}}},
        {"a span across a bucket's end", 4, 10, {{5, 15, 4}}, 10, {{0, 5, 4, 4}, {10, 5, 4, 4}}},
        {"two values in a bucket", 4, 10, {{0, 5, 1}, {5, 10, 3}}, 10, {{0, 10, 3, 2}}},
        {"frames not given leave the mean alone",
         4,
         10,
         {{0, 2, 6}, {8, 10, 2}},
         10,
         {{0, 4, 6, 4}}},
        {"spans out of order",
         4,
         10,
         {{10, 20, 3}, {0, 10, 1}},
         10,
         {{0, 10, 1, 1}, {10, 10, 3, 3}}},
        {"an empty span", 4, 10, {{7, 7, 9}}, 10, {}},
        {"a span past the last bucket merges pairs",
         4,
         10,
         {{0, 50, 2}},
         20,
         {{0, 20, 2, 2}, {20, 20, 2, 2}, {40, 10, 2, 2}}},
        {"merged buckets keep the highest and the mean",
         2,
         1,
         {{0, 1, 1}, {1, 2, 5}, {2, 4, 3}},
         2,
         {{0, 2, 5, 3}, {2, 2, 3, 3}}},
        {"an end on a bucket's edge needs no merge", 4, 10, {{30, 40, 1}}, 10, {{30, 10, 1, 1}}},
        {"merges as often as the end needs",
         4,
         1,
         {{0, 1, 8}, {999, 1000, 0}},
         256,
         {{0, 1, 8, 8}, {768, 1, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoundedSeries series(c.capacity, c.step);
        for (const Span& span : c.spans) series.add(span.begin, span.end, span.value);
        EXPECT_EQ(series.step(), c.expectedStep);
        EXPECT_EQ(series.points(), c.expected);
    }
}

// A day of seconds at 22050 Hz fits the buckets, each covering the same frames, and the whole
// day's mean is kept.
TEST(BoundedSeries, ADayFitsItsBuckets) {
    constexpr std::uint64_t kSecond = 22050;
    // 1000 buckets of 2205 frames cover 100 seconds, so a day of 86400 needs ten doublings, to
    // 102.4 seconds a bucket, and fills 844 of them.
    BoundedSeries series(1000, 2205);
    // The value alternates between 0 and 1 by the second, and a day has an even number of seconds,
    // hence the mean of one half below.
    for (std::uint64_t s = 0; s < 24 * 3600; ++s) series.add(s * kSecond, (s + 1) * kSecond, s % 2);
    const std::vector<BoundedSeries::Point> points = series.points();
    ASSERT_LE(points.size(), 1000u);
    // One merge too many would leave 422 points and fail here.
    EXPECT_GT(points.size(), 500u);
    double sum = 0;
    std::uint64_t frames = 0;
    for (const BoundedSeries::Point& point : points) {
        // Means are weighted by their frames because the last bucket is only partly filled; a
        // plain average of the means would favour it.
        sum += point.mean * double(point.frames);
        frames += point.frames;
        // Even the last, partly filled bucket spans more than two seconds, so each one includes a
        // second of value 1.
        EXPECT_EQ(point.highest, 1);
    }
    EXPECT_EQ(frames, 24 * 3600 * kSecond);
    EXPECT_DOUBLE_EQ(sum / double(frames), 0.5);
}

}  // namespace
