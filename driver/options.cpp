/*
 * Turns the command line into an Options value, driven by one table of rows. parseOptions builds
 * getopt_long's tables from the rows, maps each code it answers back to a row, and lets that row's
 * apply check and store the value. The read helpers above the table do the stricter parsing and
 * answer false on a refusal, which parseOptions turns into one usage line. Combinations of options
 * are checked after the whole scan, so the order they are typed in does not matter there. The help
 * text comes from the same rows.
 */
#include "driver/options.h"

#include <getopt.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "control/vocabulary.h"
#include "driver/version.h"
#include "mixer/audio_device.h"
#include "mixer/capture_format.h"
#include "text/duration.h"

namespace {

// One option. apply stores its value (null for an option that takes none) in *options; false,
// with what it expected in *expected, when the value is refused.
struct OptionRow {
    // Also used in the usage errors and the help, so a rename here reaches them all.
    const char* name;       // the long name, without "--"
    char shortName;         // 0 when there is none
    // Doubles as the switch that makes getopt_long demand a value: a row with null here gets a
    // null value in apply.
    const char* valueName;  // as the help shows it; null for an option without a value
    const char* help;
    // A plain function pointer, so the table's lambdas cannot capture and must reach everything
    // through their arguments.
    bool (*apply)(const char* value, Options* options, std::string* expected);
};

constexpr const char* kFadeLengths = "a length such as 5, 5s, 1m, 1m30s or 500ms";

// A whole number of decimal digits only, from 0 to max; false for anything else.
bool readWholeNumber(const char* text, std::uint64_t max, std::uint64_t* number) {
    // Without this an empty text would skip the loop and be read as 0.
    if (*text == '\0') return false;
    std::uint64_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        // Cannot overflow for the limits used in this file: value is at most max before the step,
        // and the largest max is UINT32_MAX, so ten times it plus 9 fits in 64 bits.
        value = value * 10 + static_cast<std::uint64_t>(*c - '0');
        // Tested after each digit, so a long run of digits stops early. With max 192000, "200000"
        // passes as 20000 and fails on its last digit.
        if (value > max) return false;
    }
    *number = value;
    return true;
}

// A file name whose extension names a capture's format (mixer/capture_format.h): a render's. A
// render goes flat out, so it is no stream for a pipe's reader.
bool readCapturePath(const char* value, std::string* path, std::string* expected) {
    *expected = "a file name ending in " + captureExtensions();
    *path = value;
    // *path has been written by now even when the answer is false; the caller ends with a usage
    // error then, so the refused name goes no further.
    return captureFormatOf(value) != nullptr && !isNamedPipe(value);
}

// A recording's: such a file name, or a named pipe of any name, which gets the raw samples.
bool readRecordingPath(const char* value, std::string* path, std::string* expected) {
    *expected = "a named pipe or a file name ending in " + captureExtensions();
    *path = value;
    return captureFormatOf(value) != nullptr || isNamedPipe(value);
}

// A level in dB: an optional sign, digits with an optional fraction, and an optional "dB" in any
// case ("-6", "+3", "-4.5dB"), from kMinControlGainDb to kMaxControlGainDb, the
// levels the control port takes too.
bool readGain(const char* text, double* gainDb) {
    std::string number = text;
    // A bare "dB" is too short to be trimmed, so its 'd' is refused by the loop below.
    if (number.size() > 2) {
        const std::string unit = number.substr(number.size() - 2);
        // Both letters are compared in either case, so "-6db" and "-6DB" lose their unit as "-6dB"
        // does.
        if ((unit[0] == 'd' || unit[0] == 'D') && (unit[1] == 'b' || unit[1] == 'B')) {
            number.erase(number.size() - 2);
        }
    }
    // Index of the first character after an optional sign. For "-4.5dB" the unit is gone by now,
    // at is 1, and the loop checks "4.5".
    std::size_t at = number.empty() || (number[0] != '+' && number[0] != '-') ? 0 : 1;
    bool digits = false;
    bool point = false;
    // Lets through digits and one point only. That keeps out what std::stod would otherwise
    // accept, such as "inf", "nan", exponents, hexadecimal, leading blanks or trailing text.
    for (std::size_t i = at; i < number.size(); ++i) {
        if (number[i] >= '0' && number[i] <= '9') {
            digits = true;
        } else if (number[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // std::stod throws when it finds no number or one out of range. Requiring a digit refuses "",
    // "-" and ".", and at most 12 characters after the sign keep the value far inside a double's
    // range.
    if (!digits || number.size() - at > 12) return false;
    const double value = std::stod(number);
    // Both ends are allowed; *gainDb is written only once the value has passed.
    if (value < kMinControlGainDb || value > kMaxControlGainDb) return false;
    *gainDb = value;
    return true;
}

// One [HOST:]PORT, or a comma list of them, appended to *addresses.
bool readEndpoints(const char* value, std::vector<EndpointAddress>* addresses,
                   std::string* expected) {
    // Collected apart first, so a bad address late in the list leaves *addresses as it was.
    std::vector<EndpointAddress> read;
    std::string text = value;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        EndpointAddress address;
        // Without a further comma, comma is npos and the huge count makes substr take the rest of
        // the text. For "a,b" the passes read from 0 to the comma at 1, then from 2 to the end. An
        // empty entry, as after a trailing comma, is handed to the parser too.
        if (!parseEndpointAddress(text.substr(start, comma - start), &address, expected)) {
            return false;
        }
        read.push_back(address);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Appends where the other options overwrite, so repeating the option adds to the list.
    addresses->insert(addresses->end(), read.begin(), read.end());
    return true;
}

// A size in whole megabytes or gigabytes, as 512M, 512MB, 2G or 2GB (the unit in any case), from
// 1 MB to 1024 GB.
bool readMemorySize(const char* text, std::size_t* bytes) {
    std::string number = text;
    // Drops the optional B so that "2GB" and "2G" go on alike. "512B" becomes "512", whose last
    // character is no unit, and is refused below.
    if (number.size() > 1 && (number.back() == 'b' || number.back() == 'B')) number.pop_back();
    if (number.empty()) return false;
    const char unit = number.back();
    number.pop_back();
    // Stays 0 when the last character is no known unit, which the test below refuses; a plain
    // "512" ends there.
    int shift = 0;
    if (unit == 'm' || unit == 'M') shift = 20;
    if (unit == 'g' || unit == 'G') shift = 30;
    std::uint64_t value = 0;
    // Both limits are the same size: 2^20 megabytes shifted by 20 and 1024 gigabytes shifted by 30
    // each make 2^40 bytes.
    const std::uint64_t most = shift == 20 ? std::uint64_t{1} << 20 : 1024;
    // A unit without digits, as "M", fails here because number is empty by now, and 0 is refused
    // as well.
    if (shift == 0 || !readWholeNumber(number.c_str(), most, &value) || value == 0) return false;
    *bytes = static_cast<std::size_t>(value) << shift;
    return true;
}

// The order of the rows is the order of the help, and a row's index is part of its getopt code. A
// flag's apply returns the value of its assignment, which is true, so flags are never refused. An
// apply that can refuse a value sets *expected before it answers, or has its helper do so, as the
// usage error quotes it.
const OptionRow kOptions[] = {
    {"help", 'h', nullptr, "print this help and exit",
     [](const char*, Options* options, std::string*) { return options->help = true; }},
    {"version", 'V', nullptr, "print the version and those of SDL and SDL_mixer",
     [](const char*, Options* options, std::string*) { return options->version = true; }},
    {"check", 0, nullptr,
     "build every song and load every sound as a run does,\n"
     "print a summary and exit without playing: status 0\n"
     "when the scene starts, 255 when it would not",
     [](const char*, Options* options, std::string*) { return options->check = true; }},
    {"rate", 0, "HZ", "mix at HZ samples per second, 8000 to 192000\n(default 22050)",
     [](const char* value, Options* options, std::string* expected) {
         std::uint64_t rate = 0;
         *expected = "a whole number of Hz from 8000 to 192000";
         // The reader enforces just the upper limit, so the lower one is tested here: 7999 is read
         // and then refused.
         if (!readWholeNumber(value, kMaxMixerRate, &rate) || rate < kMinMixerRate) return false;
         options->rate = static_cast<int>(rate);
         return true;
     }},
    {"seed", 0, "N",
     "draw every random choice from seed N (0 to\n"
     "4294967295): the same choices in every run",
     [](const char* value, Options* options, std::string* expected) {
         std::uint64_t seed = 0;
         *expected = "a whole number from 0 to 4294967295";
         // The limit makes the cast below lossless: 4294967296 is refused instead of wrapping
         // round to 0.
         if (!readWholeNumber(value, UINT32_MAX, &seed)) return false;
         // The field is an optional, so seed 0 counts as given and differs from no seed at all.
         options->seed = static_cast<std::uint32_t>(seed);
         return true;
     }},
    {"render", 0, "FILE",
     "render the scene to FILE (.wav, .flac, .w64,\n"
     ".rf64 or .raw) as fast as the machine can mix,\n"
     "without a sound device",
     [](const char* value, Options* options, std::string* expected) {
         return readCapturePath(value, &options->render, expected);
     }},
    {"length", 0, "DURATION",
     "with --render or --report: how much to render,\n"
     "as 90s, 10m, 1h30m (default: until every song\n"
     "has ended)",
     [](const char* value, Options* options, std::string* expected) {
         *expected = "a length such as 90, 90s, 10m, 1h30m or 250ms";
         // Stored in milliseconds. A length of 0 is the field's default, so it means the same as
         // leaving the option out.
         return parseDuration(value, &options->lengthMillis);
     }},
    {"record", 0, "FILE",
     "play as usual and write the mix to FILE (.wav,\n"
     ".flac, .w64, .rf64 or .raw), or stream it as\n"
     "raw samples into FILE, a named pipe",
     [](const char* value, Options* options, std::string* expected) {
         return readRecordingPath(value, &options->record, expected);
     }},
    {"events", 0, "FILE",
     "write what the scene does to FILE as it happens,\n"
     "one JSON object a line: every note with its\n"
     "frame, song, sound and place, refusals, songs'\n"
     "starts and ends, reloads (live and with --render)",
     [](const char* value, Options* options, std::string*) {
         options->events = value;
         return true;
     }},
    {"report", 0, "FILE",
     "render the scene as --render does (no sound file\n"
     "unless --render is given too), measure it, say on\n"
     "standard error what to look at in the playlist,\n"
     "and write a page of it to FILE (HTML)",
     [](const char* value, Options* options, std::string*) {
         options->report = value;
         return true;
     }},
    {"loudness", 0, nullptr,
     "render the scene as --report does, but measure\n"
     "only its integrated loudness and sample peak,\n"
     "said in one line on standard error (no page)",
     [](const char*, Options* options, std::string*) { return options->loudness = true; }},
    {"solo", 0, "SONG",
     "play or render the song named SONG alone: the\n"
     "others stay silent, and it makes the choices it\n"
     "makes in the whole scene",
     [](const char* value, Options* options, std::string* expected) {
         *expected = "a song's name";
         options->solo = value;
         // An empty name is refused because an empty solo field stands for playing every song.
         return *value != '\0';
     }},
    {"fade-in", 0, "DURATION", "let the mix rise from silence over DURATION",
     [](const char* value, Options* options, std::string* expected) {
         *expected = kFadeLengths;
         return parseDuration(value, &options->fadeInMillis);
     }},
    {"fade-out", 0, "DURATION",
     "when told to stop, let the mix fall to silence\n"
     "over DURATION first (with --render --length:\n"
     "over the take's last DURATION)",
     [](const char* value, Options* options, std::string* expected) {
         *expected = kFadeLengths;
         // main also looks at this field, before the console opens, to decide how many stop
         // signals are handled.
         return parseDuration(value, &options->fadeOutMillis);
     }},
    {"gain", 0, "DB", "the level of the whole mix, -96 to +24 dB, as\n-6, +3 or -6dB (default 0)",
     [](const char* value, Options* options, std::string* expected) {
         *expected = "a level in dB from -96 to +24, such as -6, +3 or -6dB";
         return readGain(value, &options->gainDb);
     }},
    {"speakers", 0, "LAYOUT",
     "mix for stereo (default), quad, 5.1, or a ring of 4\n"
     "or 6 speakers at the angles given in channel\n"
     "order, as 0,90,180,270",
     [](const char* value, Options* options, std::string* expected) {
         return parseSpeakerLayout(value, &options->speakers, expected);
     }},
    {"watch", 0, nullptr,
     "reload the scene while it plays whenever the\n"
     "playlist or one of its sound files changes\n"
     "(SIGUSR1 reloads it, with or without --watch)",
     [](const char*, Options* options, std::string*) { return options->watch = true; }},
    {"osc", 0, "[HOST:]PORT",
     "steer the scene with OSC messages over UDP at\n"
     "PORT (on 127.0.0.1, this machine only, unless\n"
     "HOST names another address; no authentication)",
     [](const char* value, Options* options, std::string* expected) {
         EndpointAddress address;
         if (!parseEndpointAddress(value, &address, expected)) return false;
         // Holds one address: giving the option again replaces it, unlike --osc-notes.
         options->osc = address;
         return true;
     }},
    {"osc-notes", 0, "HOST:PORT",
     "with --osc: send every note to HOST:PORT too (a\n"
     "comma list, or the option again, for more)",
     [](const char* value, Options* options, std::string* expected) {
         return readEndpoints(value, &options->oscNotes, expected);
     }},
    {"control-log", 0, "FILE",
     "append every command carried out to FILE, each\n"
     "line the frame it took effect on and the command",
     [](const char* value, Options* options, std::string* expected) {
         *expected = "a file name";
         options->controlLog = value;
         return *value != '\0';
     }},
    {"replay", 0, "FILE",
     "carry out the commands of FILE (a control log, or\n"
     "a score of them) each on its frame, live or with\n"
     "--render",
     [](const char* value, Options* options, std::string* expected) {
         *expected = "a file name";
         options->replay = value;
         return *value != '\0';
     }},
    {"memory-budget", 0, "SIZE",
     "refuse a playlist whose pattern trees would\n"
     "take more than SIZE, as 512M or 4G (default\n"
     "1G); a reload counts the scene playing too",
     [](const char* value, Options* options, std::string* expected) {
         *expected = "a size from 1M to 1024G, such as 512M or 4G";
         return readMemorySize(value, &options->memoryBudget);
     }},
    {"max-players", 0, "N",
     "play at most N songs at once, each on a thread\n"
     "of its own (default 4096); the songs past it do\n"
     "not start, at start-up and at a reload",
     [](const char* value, Options* options, std::string* expected) {
         std::uint64_t bound = 0;
         *expected = "a whole number of songs from 1 to " + std::to_string(kMaxPlayerBound);
         // The reader accepts 0, which would let no song play, so it is refused separately.
         if (!readWholeNumber(value, kMaxPlayerBound, &bound) || bound == 0) return false;
         options->maxPlayers = static_cast<int>(bound);
         return true;
     }},
};

// Counted from the table itself, so a new row is picked up by the scan, the lookup and the help
// without a change here.
constexpr int kOptionCount = static_cast<int>(sizeof kOptions / sizeof kOptions[0]);
// getopt_long answers an option without a short name with this plus its row's index.
constexpr int kLongOnly = 256;

// Short names are characters and so stay below 256, which keeps the two ranges apart, and also
// clear of the codes 1, ':' and '?' that parseOptions treats specially. "help" answers 'h', while
// "rate", at index 3, answers 259.
int optionCode(int row) {
    return kOptions[row].shortName != 0 ? kOptions[row].shortName : kLongOnly + row;
}

// The row getopt_long answered with code, or -1.
int rowOf(int code) {
    // Asks optionCode about each row instead of undoing its sum, so the two cannot drift apart.
    // Code 0 matches no row, which parseOptions relies on for unknown long options.
    for (int row = 0; row < kOptionCount; ++row) {
        if (optionCode(row) == code) return row;
    }
    return -1;
}

// Returns the exit status so that a caller can print and leave in one statement. The message is
// joined into one string before it is written.
int usageError(const std::string& what) {
    std::cerr << "quellvar: " + what + "; try --help\n" << std::flush;
    return kUsageError;
}

// Builds the whole text first and writes it once. Line breaks inside a row's help are the table's
// own; nothing is wrapped here, so new help texts must be broken by hand.
void printHelp() {
    std::string text =
        "Usage: quellvar [options] [playlist]\n"
        "Plays the sound scene of the playlist (default: playlist.txt) until you type q.\n"
        "\n";
    // Each help text in a column of its own; a line feed in it continues in that column.
    const std::string::size_type column = 24;
    for (const OptionRow& row : kOptions) {
        // Four blanks stand in for "-x, ", so the long names line up whether or not there is a
        // short one.
        std::string names = row.shortName != 0 ? std::string("-") + row.shortName + ", " : "    ";
        names += std::string("--") + row.name;
        if (row.valueName != nullptr) names += std::string(" ") + row.valueName;
        std::string help = row.help;
        // Indents the continuation lines. The search resumes just after the line feed, and the
        // blanks put in there hold no other, so each is handled once.
        for (std::string::size_type at = help.find('\n'); at != std::string::npos;
             at = help.find('\n', at + 1)) {
            help.insert(at + 1, std::string(column, ' '));
        }
        // The 2 is the margin printed before the names. "--rate HZ" with its four blanks takes 13,
        // so used is 15 and 9 blanks follow to reach column 24.
        const std::string::size_type used = 2 + names.size();
        // Names too wide for the column still get one blank, which also keeps the unsigned
        // subtraction from wrapping. "--memory-budget SIZE" uses 26, so its first help line starts
        // further right than the ones after it.
        text += "  " + names + std::string(used < column ? column - used : 1, ' ') + help + "\n";
    }
    text +=
        "\n"
        "Options may come before or after the playlist; \"--\" ends them, so a playlist whose\n"
        "name starts with \"-\" goes after it. Sound files are found relative to the working\n"
        "directory, or else to the playlist's folder.\n";
    std::cout << text << std::flush;
}

void printVersion() { std::cout << bannerLine() + "\n" + audioLibraryVersions() << std::flush; }

}  // namespace

std::string bannerLine() { return std::string("Quellvar ver ") + QUELLVAR_VERSION; }

// Works in three steps: build getopt's tables, apply the options as they are scanned, then check
// the combinations. *options is filled during the scan, so after a usage error it holds whatever
// was read up to then. When a single-valued option is repeated, the last one counts.
std::optional<int> parseOptions(int argc, char* argv[], Options* options) {
    std::vector<option> longOptions;
    // "-": arguments that are no options come back in order, as code 1, whatever the
    // environment says; ":": a missing value is told apart from an unknown option.
    std::string shortOptions = "-:";
    for (int row = 0; row < kOptionCount; ++row) {
        const int hasValue = kOptions[row].valueName != nullptr ? required_argument : no_argument;
        // The null flag pointer makes getopt_long return the row's code instead of storing it
        // somewhere.
        longOptions.push_back({kOptions[row].name, hasValue, nullptr, optionCode(row)});
        // Skipped for rows without a letter, as a zero character has no meaning in the short
        // option string.
        if (kOptions[row].shortName == 0) continue;
        shortOptions += kOptions[row].shortName;
        // A colon after a letter tells getopt that the letter takes a value.
        if (hasValue == required_argument) shortOptions += ':';
    }
    // getopt_long has no count of the entries and stops at this all-zero one.
    longOptions.push_back({nullptr, 0, nullptr, 0});

    bool playlistGiven = false;
    opterr = 0;  // the messages below replace getopt's own
    optind = 0;  // a fresh scan, also when called again
    for (;;) {
        const int code = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr);
        // Reached at the end of the arguments or after "--"; optind then stands at the first
        // argument left unread.
        if (code == -1) break;
        if (code == 1) {
            // The first argument that is no option is the playlist; later ones are ignored.
            if (!playlistGiven) options->playlist = optarg;
            // Set here, not judged from the field, because playlist has a default and looks filled
            // from the start.
            playlistGiven = true;
            continue;
        }
        // For the two error codes the option meant is in optopt, which holds the same kind of code
        // as a normal answer. Row is -1 when no option matches.
        const int row = rowOf(code == ':' || code == '?' ? optopt : code);
        if (code == ':') {
            // Safe to index: a value can be missing only for an option the table knows, so row is
            // not -1 here.
            return usageError(std::string("option '--") + kOptions[row].name + "' needs a value");
        }
        if (code == '?') {
            // optopt names a known option only when it was given a value it takes none of.
            if (row >= 0) {
                return usageError(std::string("option '--") + kOptions[row].name +
                                  "' takes no value");
            }
            // A nonzero optopt without a row is an unknown short letter.
            if (optopt != 0)
                return usageError(std::string("unknown option '-") + static_cast<char>(optopt) +
                                  "'");
            // For an unknown long option optopt is 0, so the word is taken from argv. getopt_long
            // has already stepped past it, hence the - 1. An abbreviation that fits several
            // options, such as "--re", ends here too.
            return usageError(std::string("unknown option '") + argv[optind - 1] + "'");
        }
        std::string expected;
        // optarg is null for a flag, but flags do not refuse, so the message below is built only
        // where there is a value to show.
        if (!kOptions[row].apply(optarg, options, &expected)) {
            return usageError(std::string("invalid --") + kOptions[row].name + " '" + optarg +
                              "': expected " + expected);
        }
    }
    // After "--": the first remaining argument is the playlist, whatever it looks like.
    if (!playlistGiven && optind < argc) options->playlist = argv[optind];

    // Comes before the combination checks, so --help prints even beside options that clash. A
    // refused value has ended the scan earlier, though, and wins over it.
    if (options->help) {
        printHelp();
        return 0;
    }
    if (options->lengthMillis != 0 && !options->rendersScene()) {
        return usageError("option '--length' needs '--render' or '--report'");
    }
    if (options->measuresScene()) {
        // The first clash in this order is the one named, and null means there is none. --report
        // with --loudness is a clash as well, since the two measure differently.
        const char* other = !options->report.empty() && options->loudness ? "loudness"
                            : options->check                              ? "check"
                            : !options->record.empty()                    ? "record"
                            : options->watch                              ? "watch"
                                                                          : nullptr;
        if (other != nullptr) {
            return usageError(std::string("option '--") +
                              (options->report.empty() ? "loudness" : "report") +
                              "' cannot go with '--" + other + "'");
        }
    }
    // --report and --loudness have dealt with --record and --check above, so this is for a plain
    // render.
    if (!options->render.empty() && (!options->record.empty() || options->check)) {
        return usageError(std::string("option '--render' cannot go with '--") +
                          (options->check ? "check" : "record") + "'");
    }
    // A measured render with --watch has been refused above; what is left is --check and --render.
    if (options->watch && (options->check || !options->render.empty())) {
        return usageError(std::string("option '--watch' cannot go with '--") +
                          (options->check ? "check" : "render") + "'");
    }
    if (!options->oscNotes.empty() && !options->osc) {
        return usageError("option '--osc-notes' needs '--osc'");
    }
    if (options->osc && (options->check || !options->render.empty())) {
        return usageError(std::string("option '--osc' cannot go with '--") +
                          (options->check ? "check" : "render") + "'");
    }
    // --replay alone may go with a render, unlike --osc above. When both files are given with
    // --check, the message names --replay.
    if (options->check && (!options->replay.empty() || !options->controlLog.empty())) {
        return usageError(std::string("option '--") +
                          (options->replay.empty() ? "control-log" : "replay") +
                          "' cannot go with '--check'");
    }
    if (options->version) {
        printVersion();
        return 0;
    }
    // No exit status tells main to go on with the run.
    return std::nullopt;
}
