/*
 * Sweeps a cursor over the notes in order of their starts. add holds notes back until the reorder
 * window has passed them; measure moves the cursor to a note's start, giving the curve the voices
 * up to there, then counts the note; finish drains what still waits and closes the curve and the
 * silences.
 */
#include "measure/note_meter.h"

#include <algorithm>

void NoteMeter::Quiet::sound(std::uint64_t start, std::uint64_t end) {
    // Strictly longer, so the first of equal silences stays.
    if (start > soundingUntil && start - soundingUntil > longest.frames)
        longest = FrameStretch{soundingUntil, start - soundingUntil};
    soundingUntil = std::max(soundingUntil, end);
}

// A sound of no length at the end closes the silence running there.
void NoteMeter::Quiet::finish(std::uint64_t totalFrames) { sound(totalFrames, totalFrames); }

NoteMeter::NoteMeter(int songs, std::uint64_t reorderFrames, std::size_t curvePoints)
    : reorderFrames(reorderFrames),
      curve(curvePoints, 1),
      songs(songs > 0 ? std::size_t(songs) : 0) {}

void NoteMeter::add(const NoteInterval& note) {
    if (finished || note.frames == 0) return;
    waiting.push(note);
    latestStart = std::max(latestStart, note.start);
    // With a window of 100, a note starting at 5 is measured once a start of 105 or later is
    // given.
    while (!waiting.empty() && waiting.top().start + reorderFrames <= latestStart) {
        measure(waiting.top());
        waiting.pop();
    }
}

void NoteMeter::measure(const NoteInterval& given) {
    NoteInterval note = given;
    // With the cursor at 20, a note over [5, 25) is cut to [20, 25).
    if (note.start < cursor) {
        ++late;
        const std::uint64_t end = note.start + note.frames;
        if (end <= cursor) return;
        note = NoteInterval{cursor, end - cursor, note.song};
    }
    advanceTo(note.start);
    const std::uint64_t end = note.start + note.frames;
    ringingEnds.push(end);
    // advanceTo has already dropped notes ending at this start, so touching notes do not add up.
    if (int(ringingEnds.size()) > most) {
        most = int(ringingEnds.size());
        mostAt = note.start;
    }
    scene.sound(note.start, end);
    if (note.song >= 0 && std::size_t(note.song) < songs.size())
        songs[std::size_t(note.song)].sound(note.start, end);
}

// Gives the curve the voices up to frame, letting every note that ended by then go.
void NoteMeter::advanceTo(std::uint64_t frame) {
    // Each stretch is given before its note is popped, since that note rings until end.
    while (!ringingEnds.empty() && ringingEnds.top() <= frame) {
        const std::uint64_t end = ringingEnds.top();
        curve.add(cursor, end, double(ringingEnds.size()));
        cursor = std::max(cursor, end);
        ringingEnds.pop();
    }
    curve.add(cursor, frame, double(ringingEnds.size()));
    cursor = std::max(cursor, frame);
}

void NoteMeter::finish(std::uint64_t totalFrames) {
    if (finished) return;
    finished = true;
    for (; !waiting.empty(); waiting.pop())
        if (waiting.top().start < totalFrames) measure(waiting.top());
    advanceTo(totalFrames);
    scene.finish(totalFrames);
    for (Quiet& song : songs) song.finish(totalFrames);
}

FrameStretch NoteMeter::longestSilence(int song) const {
    if (song < 0 || std::size_t(song) >= songs.size()) return FrameStretch{};
    return songs[std::size_t(song)].longest;
}
