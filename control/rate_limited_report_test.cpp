/*
 * Drives one report through said, held back and flushed lines with a clock the test sets by hand,
 * so no real time passes.
 */
#include "control/rate_limited_report.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RateLimitedReportTest, SaysOneLineASecondAndCountsTheRest) {
    std::int64_t now = 5000;
    std::vector<std::string> said;
    RateLimitedReport report(
        "quellvar: osc: ", [&](std::string_view line) { said.emplace_back(line); },
        [&] { return now; });
    struct Step {
        std::int64_t at;
        const char* message;
    };
    // 6000 is exactly 1000 after 5000, which is enough to be said, and it reports the two held
    // back at 5100 and 5999. 9501 is measured from 8000, the last line said, not from 8500.
    const Step steps[] = {{5000, "one"},  {5100, "two"}, {5999, "three"}, {6000, "four"},
                          {6001, "five"}, {8000, "six"}, {8500, "seven"}, {9501, "eight"}};
    int made = 0;
    for (const Step& step : steps) {
        now = step.at;
        if (step.at % 2 == 0) {
            report.say(step.message);
        } else {  // a line made only when it is said
            report.sayMade([&] {
                ++made;
                return std::string(step.message);
            });
        }
    }
    EXPECT_EQ(made, 1);  // "eight" alone: "three" and "five" were held back
    now = 9600;
    // 99 ms after "eight", so it is held back and left for flush to tell.
    report.say("nine");
    report.flush();
    report.flush();  // nothing more to tell
    EXPECT_EQ(said, (std::vector<std::string>{
                        "quellvar: osc: one",
                        "quellvar: osc: four (and 2 more before it, not said)",
                        "quellvar: osc: six (and 1 more before it, not said)",
                        "quellvar: osc: eight (and 1 more before it, not said)",
                        "quellvar: osc: 1 more since the last one said, not said",
                    }));
    // "two", "three", "five", "seven" and "nine": telling a count does not lower the total.
    EXPECT_EQ(report.withheld(), 5u);
}

}  // namespace
