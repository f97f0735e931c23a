// The control vocabulary: the OSC addresses that steer a scene, their arguments, and the Command
// each is read as. One reading serves packets from the network and lines of a replay file, and
// formatCommand writes a command back as its address and arguments, so that a command logged and
// read again is the very same command.
//
//   /quellvar/gain dB [seconds]          /quellvar/song/NAME/gain dB [seconds]
//   /quellvar/fade_out [seconds]         /quellvar/song/NAME/mute, /unmute
//   /quellvar/quit                       /quellvar/song/NAME/solo, /unsolo
//   /quellvar/reload                     /quellvar/song/NAME/start, /stop
//   /quellvar/status                     /quellvar/subscribe, /unsubscribe [port]
//
// Numbers come as int32 or float32 (a port as a whole one); levels are dB from kMinControlGainDb
// to kMaxControlGainDb, lengths seconds from 0 to the longest duration (text/duration.h). NAME is
// a song's name or an OSC address pattern of names ("*", "?", "[a-z]", "{rain,wind}").
//
// Everything here is a pure function of its arguments, safe on any thread.
#pragma once

#include <string>
#include <vector>

enum class CommandKind {
    Gain,
    FadeOut,
    Quit,
    Reload,
    Status,
    Subscribe,
    Unsubscribe,
    SongGain,
    SongMute,
    SongUnmute,
    SongSolo,
    SongUnsolo,
    SongStart,
    SongStop,
};

struct Command {
    CommandKind kind = CommandKind::Status;
    std::string songs;        // the Song kinds: NAME, a name or a pattern of names
    float gainDb = 0;         // Gain, SongGain
    bool hasSeconds = false;  // Gain, SongGain, FadeOut: whether a length was given
    float seconds = 0;        //   the length of the ramp or the fade
    int port = 0;             // Subscribe, Unsubscribe: the port given, 0 for the sender's own

    bool operator==(const Command& other) const;
    bool operator!=(const Command& other) const { return !(*this == other); }
};

// One argument of a message as it came: its OSC type tag ('i' int32, 'f' float32, 's' string,
// or any other tag, whose value is not kept) and its value.
struct Argument {
    char type = 'i';
    double number = 0;  // 'i' and 'f'
    std::string text;   // 's' and 'S'
};

constexpr double kMinControlGainDb = -96;
constexpr double kMaxControlGainDb = 24;
// The ramp of a level when the message gives no length, and of mute and unmute.
constexpr float kDefaultRampSeconds = 0.05f;

// Reads a message as a command into *command. False, with *reason in a few words for the
// sender's /quellvar/error reply ("unknown address", "dB -120 is out of range (-96 to +24)"),
// when it is none.
bool decodeCommand(const std::string& address, const std::vector<Argument>& arguments,
                   Command* command, std::string* reason);

// The address a command is sent to, NAME included.
std::string commandAddress(const Command& command);
// The address and the arguments, separated by single spaces ("/quellvar/gain -6 0.5"); each
// number in the fewest digits that read back as the same float32.
std::string formatCommand(const Command& command);
// A float32 in the fewest digits that read back as the same value ("-6", "0.05", "1e-07").
std::string formatNumber(float value);

// Whether the song called name is one that NAME (a name or a pattern) means.
bool songMatches(const std::string& pattern, const std::string& name);
