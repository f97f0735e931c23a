// The songs of a report rendered alone, to measure each one's own loudness: a song's draws do not
// depend on the others (song_players.h, setSoloSong), so the program itself, started again with
// --solo and the same seed, rate, speakers, gain, fades, length and memory budget, renders exactly
// the song's share of the scene. The children run side by side, as many at once as the machine has
// cores to spare beside the render of the whole scene, each with --loudness; their summary lines,
// on a pipe, give the song's integrated loudness and sample peak. Each child holds the scene's
// sounds, so fewer run at once than there are songs when cores are few.
//
// Main thread: start before the render of the whole scene, so both run at once; wait after it.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct Options;

struct SoloLoudness {
    double integrated = NAN;  // LUFS; NaN when the render failed
    double peak = NAN;        // the sample peak, dBFS
};

class SoloRenders {
public:
    // Starts rendering every song of songs (the scene's, in order) alone, as options and seed
    // render the scene.
    SoloRenders(const Options& options, std::uint32_t seed, const std::vector<std::string>& songs);
    ~SoloRenders();  // waits
    SoloRenders(const SoloRenders&) = delete;
    SoloRenders& operator=(const SoloRenders&) = delete;

    // Waits for the last of them; one per song, in order.
    const std::vector<SoloLoudness>& wait();
    // Ends the renders under way (SIGTERM to each child) and starts no more: the scene's render
    // was stopped. Then wait.
    void stop() { stopping = true; }

private:
    void run(std::vector<std::vector<std::string>> commands);

    std::vector<SoloLoudness> results;  // the runner's until it is joined
    std::atomic<bool> stopping{false};
    std::thread runner;
};

// The figures of a --loudness summary line (report/report_warnings.h, loudnessSummary); NaN
// where missing.
SoloLoudness readSummaryFigures(const std::string& text);
