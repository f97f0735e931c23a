/*
 * Turns an OSC address and its arguments into a Command, and a Command back into text, driven by
 * two tables that give each kind its word and the sort of arguments it takes. decodeCommand looks
 * the word up, lets readArguments fill in a local Command as the row demands, and hands it out
 * only when the whole message is valid. commandAddress and formatCommand go the other way and find
 * the row by kind. Since both directions use the same rows, a word changed in a table changes for
 * reading and writing alike.
 */
#include "control/vocabulary.h"

#include <lo/lo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "text/duration.h"

namespace {

// What a command takes after its address.
enum class Takes { Nothing, Level, Length, Port };

// A kind may stand in one row only: rowOf stops at the first row that has it, so a second word for
// the same kind would be read but never written.
struct Row {
    const char* name;
    CommandKind kind;
    Takes takes;
};

constexpr const char* kScenePrefix = "/quellvar/";
constexpr const char* kSongPrefix = "/quellvar/song/";

// The addresses of the whole scene, after kScenePrefix.
const Row kSceneRows[] = {
    {"gain", CommandKind::Gain, Takes::Level},
    {"fade_out", CommandKind::FadeOut, Takes::Length},
    {"quit", CommandKind::Quit, Takes::Nothing},
    {"reload", CommandKind::Reload, Takes::Nothing},
    {"status", CommandKind::Status, Takes::Nothing},
    {"subscribe", CommandKind::Subscribe, Takes::Port},
    {"unsubscribe", CommandKind::Unsubscribe, Takes::Port},
};
// The commands of songs, after kSongPrefix, NAME and a slash.
const Row kSongRows[] = {
    {"gain", CommandKind::SongGain, Takes::Level},
    {"mute", CommandKind::SongMute, Takes::Nothing},
    {"unmute", CommandKind::SongUnmute, Takes::Nothing},
    {"solo", CommandKind::SongSolo, Takes::Nothing},
    {"unsolo", CommandKind::SongUnsolo, Takes::Nothing},
    {"start", CommandKind::SongStart, Takes::Nothing},
    {"stop", CommandKind::SongStop, Takes::Nothing},
};
// Quoted in both refusals about a song's command. It is written by hand, so a row added to
// kSongRows has to be added here too.
constexpr const char* kSongCommands = "gain, mute, unmute, solo, unsolo, start or stop";

// liblo's matcher tries every way a '*' or a '{' alternative could fall, which grows as a power of
// their number: a few keep it to a moment, and a name pattern needs no more.
constexpr std::size_t kMaxPatternBytes = 255;
constexpr int kMaxPatternBranches = 4;

constexpr double kMaxSeconds = double(kMaxDurationHours) * 3600;

// Tries the scene's table first and reports through song which prefix the address needs. For a
// kind in neither table it returns null with song left true, so the row has to be tested before
// the flag means anything.
const Row* rowOf(const Command& command, bool* song) {
    for (const Row& row : kSceneRows) {
        if (row.kind == command.kind) {
            *song = false;
            return &row;
        }
    }
    *song = true;
    for (const Row& row : kSongRows) {
        if (row.kind == command.kind) return &row;
    }
    return nullptr;
}

const Row* findRow(const Row* rows, std::size_t count, const std::string& name) {
    for (std::size_t i = 0; i < count; ++i) {
        if (name == rows[i].name) return &rows[i];
    }
    return nullptr;
}

// A number argument of any value: int32 or float32, finite.
bool readNumber(const Argument& argument, const char* what, double* value, std::string* reason) {
    if (argument.type != 'i' && argument.type != 'f') {
        *reason = std::string(what) +
                  " must be a number (int32 or float32), not an argument of type '" +
                  argument.type + "'";
        return false;
    }
    // NaN has to be stopped here: it compares false with both ends of a range, so the checks in
    // readSeconds and readArguments would let it through.
    if (!std::isfinite(argument.number)) {
        *reason = std::string(what) + " must be a finite number";
        return false;
    }
    *value = argument.number;
    return true;
}

bool readSeconds(const Argument& argument, Command* command, std::string* reason) {
    double seconds = 0;
    if (!readNumber(argument, "seconds", &seconds, reason)) return false;
    if (seconds < 0 || seconds > kMaxSeconds) {
        *reason = "seconds " + formatNumber(float(seconds)) + " is out of range (0 to " +
                  formatNumber(float(kMaxSeconds)) + ")";
        return false;
    }
    // The flag tells a given 0 from no length at all: "gain -6 0" and "gain -6" are different
    // commands and are written differently.
    command->hasSeconds = true;
    command->seconds = float(seconds);
    return true;
}

bool readArguments(Takes takes, const std::vector<Argument>& arguments, Command* command,
                   std::string* reason) {
    switch (takes) {
        case Takes::Nothing:
            if (arguments.empty()) return true;
            *reason = "takes no arguments";
            return false;
        case Takes::Level: {
            if (arguments.empty()) {
                *reason = "dB is missing";
                return false;
            }
            if (arguments.size() > 2) {
                *reason = "takes at most two arguments (dB, seconds)";
                return false;
            }
            double db = 0;
            if (!readNumber(arguments[0], "dB", &db, reason)) return false;
            // Both ends are allowed: -96 and 24 pass, 24.5 does not. The range in the text is
            // spelled out by hand and must follow the two constants.
            if (db < kMinControlGainDb || db > kMaxControlGainDb) {
                *reason = "dB " + formatNumber(float(db)) + " is out of range (-96 to +24)";
                return false;
            }
            command->gainDb = float(db);
            return arguments.size() < 2 || readSeconds(arguments[1], command, reason);
        }
        case Takes::Length:
            if (arguments.size() > 1) {
                *reason = "takes at most one argument (seconds)";
                return false;
            }
            return arguments.empty() || readSeconds(arguments[0], command, reason);
        case Takes::Port: {
            if (arguments.empty()) return true;
            double port = 0;
            // The reason below replaces the one from readNumber, so a string, 80.5, 0 and 70000
            // all get the same answer. Zero is refused because a Command uses port 0 for none
            // given.
            if (arguments.size() > 1 || !readNumber(arguments[0], "port", &port, reason) ||
                port != std::floor(port) || port < 1 || port > 65535) {
                *reason = "takes at most one argument, a port: a whole number from 1 to 65535";
                return false;
            }
            command->port = int(port);
            return true;
        }
    }
    return false;
}

bool checkPattern(const std::string& pattern, std::string* reason) {
    if (pattern.empty()) {
        *reason = "names no song: the address is /quellvar/song/NAME/COMMAND";
        return false;
    }
    if (pattern.size() > kMaxPatternBytes) {
        *reason = "the song's name is longer than 255 bytes";
        return false;
    }
    int branches = 0;
    // Only the openings count, not the commas: "{rain,wind}*" makes 2 and passes, while five stars
    // are refused.
    for (char c : pattern) branches += c == '*' || c == '{';
    if (branches > kMaxPatternBranches) {
        *reason = "the song's name pattern has more than 4 of '*' and '{' together";
        return false;
    }
    return true;
}

}  // namespace

// Compares the fields a kind does not use as well. decodeCommand leaves those at their defaults,
// so two readings of one message are equal.
bool Command::operator==(const Command& other) const {
    return kind == other.kind && songs == other.songs && gainDb == other.gainDb &&
           hasSeconds == other.hasSeconds && seconds == other.seconds && port == other.port;
}

bool decodeCommand(const std::string& address, const std::vector<Argument>& arguments,
                   Command* command, std::string* reason) {
    // Neither OSC nor the control log (whose words are separated by blanks) has room for them.
    for (char c : address) {
        // Without the cast, a platform whose char is signed would see the bytes of UTF-8 letters,
        // 0x80 and above, as negative and refuse them as control characters.
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f') {
            *reason = "the address holds a blank or a control character";
            return false;
        }
    }
    // Filled step by step and copied out at the end, so a refused message leaves the caller's
    // *command as it was.
    Command read;
    const Row* row = nullptr;
    // Must be tested before kScenePrefix, with which every song address begins as well.
    if (address.compare(0, std::string(kSongPrefix).size(), kSongPrefix) == 0) {
        const std::string rest = address.substr(std::string(kSongPrefix).size());
        // The last slash ends the name, so a name may hold slashes itself: "a/b/mute" gives songs
        // "a/b" and the word "mute". In "/mute" the slash is at 0, and checkPattern refuses the
        // empty name.
        const std::size_t slash = rest.rfind('/');
        if (slash == std::string::npos) {
            *reason = "names no command for the song (" + std::string(kSongCommands) + ")";
            return false;
        }
        read.songs = rest.substr(0, slash);
        if (!checkPattern(read.songs, reason)) return false;
        row = findRow(kSongRows, std::size(kSongRows), rest.substr(slash + 1));
        if (row == nullptr) {
            *reason = "unknown command for a song (" + std::string(kSongCommands) + ")";
            return false;
        }
    } else if (address.compare(0, std::string(kScenePrefix).size(), kScenePrefix) == 0) {
        row = findRow(kSceneRows, std::size(kSceneRows),
                      address.substr(std::string(kScenePrefix).size()));
    }
    if (row == nullptr) {
        *reason = "unknown address";
        return false;
    }
    read.kind = row->kind;
    // The arguments are read last because the row decides what they may be, so an unknown address
    // is reported as such whatever came with it.
    if (!readArguments(row->takes, arguments, &read, reason)) return false;
    *command = read;
    return true;
}

std::string commandAddress(const Command& command) {
    bool song = false;
    const Row* row = rowOf(command, &song);
    if (row == nullptr) return "";
    return song ? kSongPrefix + command.songs + "/" + row->name
                : kScenePrefix + std::string(row->name);
}

std::string formatCommand(const Command& command) {
    bool song = false;
    const Row* row = rowOf(command, &song);
    std::string text = commandAddress(command);
    if (row == nullptr) return text;
    if (row->takes == Takes::Level) text += " " + formatNumber(command.gainDb);
    if (row->takes != Takes::Port && command.hasSeconds)
        text += " " + formatNumber(command.seconds);
    // Port 0 is left out rather than written, since readArguments would refuse it; no argument
    // reads back as 0.
    if (row->takes == Takes::Port && command.port != 0) text += " " + std::to_string(command.port);
    return text;
}

std::string formatNumber(float value) {
    char text[32];
    // A whole number in its digits: "%g" of few digits would write 30 as "3e+01". (As an integer,
    // which is quicker than the float's formatting, and a minus zero kept.)
    if (value == std::floor(value) && std::fabs(value) < 1e9f) {
        if (value == 0) return std::signbit(value) ? "-0" : "0";
        return std::to_string(std::int64_t(value));
    }
    // Stops at the first precision that reads back equal: 0.05f needs one digit, 1.0f / 3 needs
    // eight. Nine significant digits are enough for any finite float32, so the last try cannot
    // miss.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, double(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    return text;
}

bool songMatches(const std::string& pattern, const std::string& name) {
    // liblo takes the name first and the pattern second, the reverse of this function.
    return lo_pattern_match(name.c_str(), pattern.c_str()) != 0;
}
