// What a report of a scene holds, from plain values: the songs as the playlist gives them, the
// measurements of the mix as rendered, and what the notes did, per song and on each song's lane.
// A SceneRecorder (scene_recorder.h) fills one from a render; the page (report_page.h) and the
// warnings (report_warnings.h) are made from it, so both can be tested from values alone.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "measure/bounded_series.h"
#include "measure/mix_meters.h"
#include "measure/note_meter.h"
#include "report/lane_marks.h"

struct ReportSong {
    std::string name;
    int angle = 0;
    int distance = 0;
    std::string place;  // where its statement stands, as "playlist.txt:12:1"
    // The share of its notes each sound should have, by the sound's name, as its weighted
    // choices give them; empty for a song without one.
    std::map<std::string, double> weightShares;
};

struct SongFigures {
    std::uint64_t notes = 0;                // played
    std::uint64_t refused = 0;              // refused by the mixer
    std::uint32_t passes = 0;               // passes that made a note
    std::uint64_t firstRefusal = 0;         // the frame of the first refused note
    int ringingAtFirstRefusal = 0;          // the notes ringing on that frame
    bool firstRefusalChannelsFull = false;  // for want of a channel
    std::string firstRefusalReason;         // the mixer's words for it
    std::vector<std::uint64_t> soundNotes;  // played notes per sound, by sound index
    FrameStretch longestSilence;
    // The song rendered alone with the same seed; NaN when not measured.
    double soloLoudness = std::numeric_limits<double>::quiet_NaN();  // LUFS
    double soloPeak = std::numeric_limits<double>::quiet_NaN();      // sample peak, dBFS
};

// A clipped moment and the songs ringing on it, by song index.
struct ClipMoment {
    std::uint64_t frame;
    std::vector<int> songs;
};

struct SceneReport {
    std::string playlist;  // the file's name as the command line gave it
    std::string pageFile;  // the page written
    int rate = 0;
    int channels = 0;
    std::uint32_t seed = 0;
    std::string speakers;  // the layout in words
    double gainDb = 0;     // the --gain the mix was rendered at
    std::uint64_t frames = 0;

    std::vector<ReportSong> songs;
    std::vector<std::string> sounds;  // names, by sound index

    MixMeasurements mix{};
    std::vector<BoundedSeries::Point> shortTerm;  // energies (measure/loudness_meter.h)
    std::vector<BoundedSeries::Point> voices;
    int mostVoices = 0;
    std::uint64_t mostVoicesAt = 0;
    FrameStretch longestSilence;
    std::vector<ClipMoment> clips;         // the first clipped moments, in order
    std::vector<SongFigures> songFigures;  // by song index
    std::vector<LaneMarks> lanes;          // by song index
};
