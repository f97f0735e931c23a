// Records a render for its report: the mix's frames, in order, go through the meters
// (measure/mix_meters.h) and the notes, as the scene's events tell them, through the voices and
// silences (measure/note_meter.h), the songs' figures and their lanes. A clipped moment is
// credited to the songs whose notes ring on it, so every note starting in a piece of the mix must
// be given before that piece. Memory stays the same whatever the length: the notes kept are those
// still ringing where the mix has been measured to.
//
// One thread at a time: in a render, the capture's, as a reader of the mix beside the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "measure/channel_weights.h"
#include "measure/mix_meters.h"
#include "measure/note_meter.h"
#include "report/lane_marks.h"
#include "report/scene_report.h"

// Columns of a lane, and points of the curves, on the page.
constexpr std::size_t kPageColumns = 1000;

struct ReportNote {
    int song = 0;              // the song's index
    std::uint32_t sound = 0;   // the sound's index
    std::uint64_t frame = 0;   // its first sample, counted from the mix's first frame
    std::uint64_t frames = 0;  // how long it rings
    std::uint32_t pass = 0;
    bool refused = false;
    bool channelsFull = false;  // refused because every channel it could take was ringing
    std::string reason;         // for a refused note: the mixer's words
};

class SceneRecorder {
public:
    // songs: the scene's, in playlist order; expectedFrames: the render's length, 0 when it ends
    // with the scene. Check valid() after (the loudness meter may refuse the rate).
    // detail: LoudnessDetail::kIntegratedOnly for a recording of the loudness and peaks alone.
    SceneRecorder(int rate, const std::vector<ChannelWeight>& weights,
                  std::vector<ReportSong> songs, std::uint64_t expectedFrames,
                  LoudnessDetail detail = LoudnessDetail::kEveryFigure);

    bool valid() const { return meters.valid(); }
    const std::string& error() const { return meters.error(); }

    // A note at or past the expected length, which a render of that length never plays, is left
    // out.
    void addNote(const ReportNote& note);
    // The next count frames of the mix, interleaved.
    void addFrames(const short* frames, std::uint64_t count);

    // Ends the recording at the frames given so far, into *report (whose names, files and
    // settings the caller fills).
    void finish(SceneReport* report);

private:
    struct Ringing {
        std::uint64_t start;
        std::uint64_t end;
        int song;
    };
    void creditClips();

    const int rate;
    const std::uint64_t expectedFrames;
    MixMeters meters;
    NoteMeter noteMeter;
    std::vector<ReportSong> songs;
    std::vector<SongFigures> figures;
    std::vector<LaneMarks> lanes;
    std::vector<std::int64_t> lastPass;  // per song, the pass of its last note; -1: none
    std::vector<Ringing> ringing;        // notes not yet ended where the mix is measured to
    std::vector<ClipMoment> clips;
    std::uint64_t framesFed = 0;
};
