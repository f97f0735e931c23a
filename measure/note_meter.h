// Voices and silences of a scene, from its notes as intervals of frames: the most sounds ringing
// at once and the first frame it happened, voices over time for a curve, and the longest stretch
// with nothing ringing, for the whole scene and for each song. A note rings over
// [start, start + frames): one that ends on the frame another starts on does not overlap it, and
// leaves no silence between them. A scene starts silent at frame 0, so a song's first rest counts.
//
// Notes come as they are made, in the order of their start frames give or take reorderFrames
// (the notes of one mixed buffer come in any order); a note later than that is taken as starting
// where the measurement already stands. Memory holds the notes ringing and those within the
// reorder window, and the curve's fixed buckets, whatever the length. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

#include "measure/bounded_series.h"

struct NoteInterval {
    std::uint64_t start;   // the stream frame of its first sample
    std::uint64_t frames;  // how long it rings
    int song;              // the song's place among the songs, from 0
};

struct FrameStretch {
    std::uint64_t start = 0;
    std::uint64_t frames = 0;
};

// Points the voices curve keeps by default: more than a page has pixels across.
constexpr std::size_t kDefaultVoicePoints = 2048;

class NoteMeter {
public:
    // songs: how many songs notes name (a note of another song counts for the scene only).
    NoteMeter(int songs, std::uint64_t reorderFrames,
              std::size_t curvePoints = kDefaultVoicePoints);

    void add(const NoteInterval& note);
    // Ends the measurement at totalFrames, the stream's length: a silence running at the end
    // ends there, and notes still in the reorder window that start there or later are left out
    // (notes given should start before it). Nothing is taken after.
    void finish(std::uint64_t totalFrames);

    // After finish:
    int mostVoices() const { return most; }
    std::uint64_t mostVoicesAt() const { return mostAt; }  // 0 when no note rang
    const BoundedSeries& voicesCurve() const { return curve; }
    FrameStretch longestSilence() const { return scene.longest; }
    // For a song index below the count given; the whole length for a song that never sounded.
    FrameStretch longestSilence(int song) const;
    // Notes that came later than the reorder window allows.
    std::uint64_t lateNotes() const { return late; }

private:
    // Where a scene or a song has been ringing up to, and its longest silence so far.
    struct Quiet {
        std::uint64_t soundingUntil = 0;
        FrameStretch longest;
        void sound(std::uint64_t start, std::uint64_t end);
        void finish(std::uint64_t totalFrames);
    };
    struct LaterStart {
        bool operator()(const NoteInterval& a, const NoteInterval& b) const {
            return a.start > b.start;
        }
    };

    void measure(const NoteInterval& note);
    void advanceTo(std::uint64_t frame);

    const std::uint64_t reorderFrames;
    std::priority_queue<NoteInterval, std::vector<NoteInterval>, LaterStart> waiting;
    std::uint64_t latestStart = 0;  // of every note given
    // The ends of the notes ringing at cursor, soonest first; the curve is given up to cursor.
    std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<std::uint64_t>>
        ringingEnds;
    std::uint64_t cursor = 0;
    int most = 0;
    std::uint64_t mostAt = 0;
    BoundedSeries curve;
    Quiet scene;
    std::vector<Quiet> songs;
    std::uint64_t late = 0;
    bool finished = false;
};
