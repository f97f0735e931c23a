// The command line: quellvar [options] [playlist], parsed the GNU way. Options may stand before
// or after the playlist, "--" ends them (a playlist whose name starts with "-" comes after it),
// and arguments after the playlist are ignored. Every option is one row of the table in
// options.cpp and one field of Options below; the help text is made from the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "control/endpoint_address.h"
#include "driver/player_bound.h"
#include "grammar/tree_budget.h"
#include "mixer/mixer_settings.h"
#include "mixer/speaker_layout.h"

// What the command line asks for, with the defaults of a run without options.
struct Options {
    std::string playlist = "playlist.txt";
    bool help = false;                  // -h, --help
    bool version = false;               // -V, --version
    bool check = false;                 // --check: build everything, summarise, play nothing
    int rate = kDefaultMixerRate;       // --rate: the mixer's output rate in Hz
    std::optional<std::uint32_t> seed;  // --seed: the scene's seed; none: taken from the clock
    std::string render;                 // --render: the file to render to; empty: play live
    std::uint64_t lengthMillis = 0;     // --length: how much to render; 0: until the scene ends
    std::string record;                 // --record: the file a live run's mix goes to
    std::string events;                 // --events: the file the scene's events go to
    std::string report;     // --report: the page of a report of the rendered scene; empty: none
    std::string solo;       // --solo: the one song that plays; empty: every song
    bool loudness = false;  // --loudness: render and say the loudness and peak only
    std::uint64_t fadeInMillis = 0;   // --fade-in: how long the mix rises from silence; 0: none
    std::uint64_t fadeOutMillis = 0;  // --fade-out: how long it falls to silence on a stop
    double gainDb = 0;                // --gain: the level of the whole mix
    SpeakerLayout speakers = stereoLayout();  // --speakers: the output's speakers
    bool watch = false;                     // --watch: reload when the playlist or a sound changes
    std::optional<EndpointAddress> osc;     // --osc: the control port; none: no port
    std::vector<EndpointAddress> oscNotes;  // --osc-notes: where notes go besides subscribers
    std::string controlLog;                 // --control-log: the file every command is logged to
    std::string replay;                     // --replay: the file of commands to carry out again
    // --memory-budget: what the pattern trees of the scene, and of an edit read while it plays,
    // may take in memory together
    std::size_t memoryBudget = kDefaultMemoryBudget;
    int maxPlayers =
        kDefaultPlayerBound;  // --max-players: the songs that play at once, each on its thread

    // A render, for a sound file or a report.
    bool rendersScene() const { return !render.empty() || !report.empty() || loudness; }
    // A render measured: for a report, or for its loudness alone.
    bool measuresScene() const { return !report.empty() || loudness; }
};

// Exit status of a usage error.
constexpr int kUsageError = 2;

// Reads the command line into *options. Answers the exit status when the program ends here:
// 0 after printing the help or the version on standard output, kUsageError after a line on
// standard error for an unknown option or a missing or refused value. Nothing otherwise.
std::optional<int> parseOptions(int argc, char* argv[], Options* options);

// "Quellvar ver " and the version: the first line of every run.
std::string bannerLine();
