/*
 * Turns the text of a replay into entries of frame, command and line number. readReplayFile loads
 * the whole file and hands it to parseReplay, which splits it into lines and words, has readLine
 * read the time, the arguments and the command, and then checks the order of frames. The first
 * line that fails ends the reading, and its reason travels up through the reason strings to gain
 * the file name and line number. Entries gather in a local list until the whole text has passed.
 */
#include "control/replay.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "text/diagnostics.h"
#include "text/duration.h"

namespace {

// The largest 64-bit signed integer has 19 digits, so any number of 18 fits and strtoll cannot
// overflow. Leading zeros count towards the 18.
constexpr std::size_t kMaxFrameDigits = 18;

bool allDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The blank-separated words of a line.
std::vector<std::string> wordsOf(const std::string& line) {
    // Runs of blanks give no empty words, which lets parseReplay look at the first character of
    // the first word without a test.
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t begin = line.find_first_not_of(" \t", at);
        if (begin == std::string::npos) break;
        std::size_t end = line.find_first_of(" \t", begin);
        if (end == std::string::npos) end = line.size();
        words.push_back(line.substr(begin, end - begin));
        at = end;
    }
    return words;
}

bool readTime(const std::string& word, int rate, std::int64_t* frame, std::string* reason) {
    if (allDigits(word) && word.size() <= kMaxFrameDigits) {
        *frame = std::strtoll(word.c_str(), nullptr, 10);
        return true;
    }
    // A moment has its unit: "1.5" alone would be seconds to the duration's reader, but frames
    // are whole numbers without one, and the two would be too easily taken for each other.
    const bool unit = word.find_first_of("hms") != std::string::npos;
    std::uint64_t millis = 0;
    // Digits too many for a frame come here as well and, having no unit, are refused.
    if (unit && parseDurationOrZero(word, &millis)) {
        *frame = framesInMillis(millis, rate);
        return true;
    }
    *reason = "expected a frame, or a moment with its unit such as 90s, 10m or 1h30m, first, not " +
              inQuotes(word);
    return false;
}

// "-6" or "+3" (an int32), "-4.5", ".5", "1e-05" (a float32).
bool readArgument(const std::string& word, Argument* argument, std::string* reason) {
    std::size_t at = word.empty() || (word[0] != '+' && word[0] != '-') ? 0 : 1;
    const std::size_t digitsFrom = at;
    while (at < word.size() && word[at] >= '0' && word[at] <= '9') ++at;
    // number says whether there are digits enough, whole whether the argument stays an integer.
    // "2." has its digit before the point and ".5" after it, so both are floats, while "." alone
    // has none and is refused.
    bool whole = at > digitsFrom;
    bool number = whole;
    if (at < word.size() && word[at] == '.') {
        whole = false;
        const std::size_t fractionFrom = ++at;
        while (at < word.size() && word[at] >= '0' && word[at] <= '9') ++at;
        number = number || at > fractionFrom;
    }
    if (number && at < word.size() && (word[at] == 'e' || word[at] == 'E')) {
        whole = false;
        if (++at < word.size() && (word[at] == '+' || word[at] == '-')) ++at;
        const std::size_t exponentFrom = at;
        while (at < word.size() && word[at] >= '0' && word[at] <= '9') ++at;
        // An exponent needs a digit of its own, so "1e" and "1e-" stop being numbers here.
        number = at > exponentFrom;
    }
    // Scanning by hand up to the last character keeps out words that strtof would accept, such as
    // "nan", "inf" or hexadecimal, and numbers with something after them, such as "3x".
    if (!number || at != word.size()) {
        *reason = "the argument " + inQuotes(word) + " is not a number";
        return false;
    }
    // strtoll leaves errno alone when it succeeds, so an ERANGE left from an earlier call would
    // look like an overflow.
    errno = 0;
    if (whole) {
        const long long value = std::strtoll(word.c_str(), nullptr, 10);
        // 3000000000 fits a long long and fails on INT_MAX; a number beyond long long fails on
        // errno.
        if (errno == 0 && value >= INT_MIN && value <= INT_MAX) {
            argument->type = 'i';
            argument->number = double(value);
            return true;
        }
    } else {
        const float value = std::strtof(word.c_str(), nullptr);
        // strtof gives infinity for a number beyond a float, such as "1e39". One too close to zero
        // comes out as zero or nearly so, which is finite and accepted.
        if (std::isfinite(value)) {
            argument->type = 'f';
            argument->number = value;
            return true;
        }
    }
    *reason = "the argument " + inQuotes(word) + " is too large";
    return false;
}

bool answersASender(CommandKind kind) {
    return kind == CommandKind::Status || kind == CommandKind::Subscribe ||
           kind == CommandKind::Unsubscribe;
}

// Reads one line that is not blank nor a comment into *entry.
bool readLine(const std::vector<std::string>& words, int rate, ReplayEntry* entry,
              std::string* reason) {
    // The caller skips lines without words, so words[0] exists.
    if (!readTime(words[0], rate, &entry->frame, reason)) return false;
    if (words.size() < 2) {
        *reason = "a time with no address after it";
        return false;
    }
    const std::string& address = words[1];
    std::vector<Argument> arguments;
    for (std::size_t i = 2; i < words.size(); ++i) {
        Argument argument;
        if (!readArgument(words[i], &argument, reason)) return false;
        arguments.push_back(argument);
    }
    if (!decodeCommand(address, arguments, &entry->command, reason)) {
        *reason = address + ": " + *reason;
        return false;
    }
    if (answersASender(entry->command.kind)) {
        *reason = address + ": answers a sender, and a replay has none";
        return false;
    }
    return true;
}

}  // namespace

bool parseReplay(const std::string& text, const std::string& name, int rate,
                 std::vector<ReplayEntry>* entries, std::string* error) {
    std::vector<ReplayEntry> read;
    std::istringstream lines(text);
    std::string line;
    // The count goes up for skipped lines too, so the number is the one an editor shows.
    for (int number = 1; std::getline(lines, line); ++number) {
        // getline takes off the newline but leaves the carriage return, which wordsOf does not
        // treat as a blank: the last word would become "5\r" and be refused as a number.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> words = wordsOf(line);
        if (words.empty() || words[0][0] == '#') continue;
        ReplayEntry entry;
        entry.line = number;
        std::string reason;
        if (!readLine(words, rate, &entry, &reason)) {
            *error = name + ":" + std::to_string(number) + ": " + reason;
            return false;
        }
        // Equal frames pass and keep the order of their lines, so several commands may share a
        // moment.
        if (!read.empty() && entry.frame < read.back().frame) {
            *error = name + ":" + std::to_string(number) + ": out of order: frame " +
                     std::to_string(entry.frame) + " comes before frame " +
                     std::to_string(read.back().frame) + " of line " +
                     std::to_string(read.back().line);
            return false;
        }
        read.push_back(entry);
    }
    entries->insert(entries->end(), read.begin(), read.end());
    return true;
}

bool readReplayFile(const std::string& path, int rate, std::vector<ReplayEntry>* entries,
                    std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    // fread returns 0 both at the end and on an error, and ferror tells the two apart. errno is
    // then saved before fclose, which may change it.
    const bool failed = std::ferror(file) != 0;
    const int reason = errno;  // a folder fails here, with EISDIR
    std::fclose(file);
    if (failed) {
        *error = "cannot read " + path + ": " + std::strerror(reason);
        return false;
    }
    return parseReplay(text, path, rate, entries, error);
}
