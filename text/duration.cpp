#include "text/duration.h"

#include <cctype>

namespace {

struct Unit {
    const char* name;
    std::uint64_t millis;
};
// From the largest down, so "m" is tried after "ms".
const Unit kUnits[] = {{"h", 3600 * 1000}, {"ms", 1}, {"m", 60 * 1000}, {"s", 1000}};
// The rank of each unit in a combination: hours, minutes, seconds, milliseconds.
int rankOf(const Unit& unit) {
    if (unit.millis == 3600 * 1000) return 0;
    if (unit.millis == 60 * 1000) return 1;
    if (unit.millis == 1000) return 2;
    return 3;
}

// Reads digits with an optional fraction at text[*at], as thousandths; false when there are no
// digits or too many.
bool readNumber(const std::string& text, std::size_t* at, std::uint64_t* thousandths) {
    std::uint64_t whole = 0;
    std::size_t digits = 0;
    while (*at < text.size() && std::isdigit(static_cast<unsigned char>(text[*at]))) {
        if (++digits > 12) return false;
        whole = whole * 10 + std::uint64_t(text[(*at)++] - '0');
    }
    std::uint64_t fraction = 0;
    std::uint64_t scale = 1000;
    if (*at < text.size() && text[*at] == '.') {
        ++*at;
        std::size_t fractionDigits = 0;
        while (*at < text.size() && std::isdigit(static_cast<unsigned char>(text[*at]))) {
            ++fractionDigits;
            if (scale > 1) {
                scale /= 10;
                fraction += std::uint64_t(text[*at] - '0') * scale;
            }
            ++*at;
        }
        if (fractionDigits == 0) return false;
    }
    if (digits == 0) return false;
    *thousandths = whole * 1000 + fraction;
    return true;
}

// Reads text, rounded to the nearest millisecond, into *millis; false for anything else.
bool readMillis(const std::string& text, std::uint64_t* millis) {
    constexpr std::uint64_t kMaxThousandths = kMaxDurationHours * 3600 * 1000 * 1000;
    std::uint64_t totalThousandths = 0;  // of a millisecond
    std::size_t at = 0;
    int lastRank = -1;
    bool bare = false;
    while (at < text.size()) {
        if (bare) return false;  // a number without a unit must stand alone
        std::uint64_t thousandths = 0;
        if (!readNumber(text, &at, &thousandths)) return false;
        const Unit* unit = nullptr;
        for (const Unit& candidate : kUnits) {
            if (text.compare(at, std::string(candidate.name).size(), candidate.name) == 0) {
                unit = &candidate;
                break;
            }
        }
        if (unit == nullptr) {
            if (lastRank != -1) return false;
            bare = true;
            totalThousandths += thousandths * 1000;  // seconds
            continue;
        }
        if (rankOf(*unit) <= lastRank) return false;
        lastRank = rankOf(*unit);
        at += std::string(unit->name).size();
        // Compared before multiplying: twelve digits of hours would wrap 64 bits.
        if (thousandths > kMaxThousandths / unit->millis) return false;
        totalThousandths += thousandths * unit->millis;
        if (totalThousandths > kMaxThousandths) return false;
    }
    if (at == 0) return false;  // no text at all
    const std::uint64_t rounded = (totalThousandths + 500) / 1000;
    if (rounded > kMaxDurationHours * 3600 * 1000) return false;
    *millis = rounded;
    return true;
}

}  // namespace

bool parseDuration(const std::string& text, std::uint64_t* millis) {
    std::uint64_t read = 0;
    if (!readMillis(text, &read) || read == 0) return false;
    *millis = read;
    return true;
}

bool parseDurationOrZero(const std::string& text, std::uint64_t* millis) {
    return readMillis(text, millis);
}

std::int64_t framesInMicros(std::uint64_t micros, int rate) {
    return std::int64_t((micros * std::uint64_t(rate) + 500000) / 1000000);
}
