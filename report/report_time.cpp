/*
 * Turns frame counts into text by way of whole milliseconds. The clock forms and the length start
 * from the same rounded-down count, so they agree about a given frame. The shorter clock is cut
 * from the longer one, not computed again.
 */
#include "report/report_time.h"

#include <cstdio>

namespace {

std::uint64_t millisOf(std::uint64_t frames, int rate) {
    // Multiplying first keeps the part below a second: 250 frames at 1000 give 250, where dividing
    // first would give 0. A rate of zero or less yields 0.
    return rate > 0 ? frames * 1000 / std::uint64_t(rate) : 0;
}

}  // namespace

std::string clockTime(std::uint64_t frames, int rate) {
    const std::uint64_t millis = millisOf(frames, rate);
    const std::uint64_t seconds = millis / 1000;
    char text[48];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu.%03llu",
                  static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60),
                  static_cast<unsigned long long>(seconds % 60),
                  static_cast<unsigned long long>(millis % 1000));
    return text;
}

std::string clockSeconds(std::uint64_t frames, int rate) {
    const std::string time = clockTime(frames, rate);
    // Drops the last four characters, the point and three digits.
    return time.substr(0, time.size() - 4);
}

std::string lengthText(std::uint64_t frames, int rate) {
    const std::uint64_t millis = millisOf(frames, rate);
    if (millis == 0) return "0s";
    if (millis < 1000) return std::to_string(millis) + "ms";
    std::string text;
    const std::uint64_t hours = millis / 3600000;
    const std::uint64_t minutes = millis / 60000 % 60;
    const std::uint64_t seconds = millis / 1000 % 60;
    const std::uint64_t rest = millis % 1000;
    if (hours != 0) text += std::to_string(hours) + "h";
    if (minutes != 0) text += std::to_string(minutes) + "m";
    if (seconds != 0 || rest != 0) {
        text += std::to_string(seconds);
        if (rest != 0) {
            char fraction[8];
            std::snprintf(fraction, sizeof fraction, ".%03llu",
                          static_cast<unsigned long long>(rest));
            // ".250" becomes ".25"; the loop ends before the point because rest is not zero here.
            std::string digits = fraction;
            while (digits.back() == '0') digits.pop_back();
            text += digits;
        }
        text += "s";
    }
    return text;
}
