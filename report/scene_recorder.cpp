/*
 * Gathers notes and mixed samples separately and joins them in one report. addNote updates a
 * song's figures, its lane and the list of ringing notes; addFrames moves the measured position on
 * and matches new clipped moments against that list. finish comes last and copies the results out.
 */
#include "report/scene_recorder.h"

#include <algorithm>
#include <utility>

// noteMeter reads the size of the songs parameter before the member takes its contents, which
// holds because noteMeter is declared first. The later uses need this->songs, as the parameter has
// been moved from.
SceneRecorder::SceneRecorder(int rate, const std::vector<ChannelWeight>& weights,
                             std::vector<ReportSong> songs, std::uint64_t expectedFrames,
                             LoudnessDetail detail)
    : rate(rate),
      expectedFrames(expectedFrames),
      meters(rate, weights, kPageColumns, detail),
      // The notes of one mixed buffer come in any order, and a second is far more than a buffer.
      noteMeter(int(songs.size()), std::uint64_t(rate), kPageColumns),
      songs(std::move(songs)),
      figures(this->songs.size()) {
    // Rounded up so that kPageColumns columns cover the whole render: 10001 frames give 11 a
    // column, not 10. With no expected length, a column starts at one second.
    const std::uint64_t step = expectedFrames != 0
                                   ? (expectedFrames + kPageColumns - 1) / kPageColumns
                                   : std::uint64_t(rate);
    lanes.assign(this->songs.size(), LaneMarks(kPageColumns, step));
    lastPass.assign(this->songs.size(), -1);
}

void SceneRecorder::addNote(const ReportNote& note) {
    if (note.song < 0 || std::size_t(note.song) >= songs.size()) return;
    if (expectedFrames != 0 && note.frame >= expectedFrames) return;
    SongFigures& song = figures[std::size_t(note.song)];
    lanes[std::size_t(note.song)].add(note.frame, note.sound, note.refused);
    if (note.refused) {
        if (song.refused++ == 0) {
            song.firstRefusal = note.frame;
            song.firstRefusalReason = note.reason;
            song.firstRefusalChannelsFull = note.channelsFull;
            // Counts the notes given so far that ring on this frame; a note ending exactly on it
            // is not counted.
            song.ringingAtFirstRefusal =
                int(std::count_if(ringing.begin(), ringing.end(), [&note](const Ringing& other) {
                    return other.start <= note.frame && note.frame < other.end;
                }));
        }
        // A refused note makes no sound, so it stays out of the voices, silences and clip credits.
        return;
    }
    ++song.notes;
    // Counts changes of pass: 0, 0, 1 makes 2. A song's notes must come grouped by pass, since 0,
    // 1, 0 would make 3.
    if (lastPass[std::size_t(note.song)] != std::int64_t(note.pass)) {
        lastPass[std::size_t(note.song)] = std::int64_t(note.pass);
        ++song.passes;
    }
    if (song.soundNotes.size() <= note.sound) song.soundNotes.resize(note.sound + 1);
    ++song.soundNotes[note.sound];
    noteMeter.add(NoteInterval{note.frame, note.frames, note.song});
    ringing.push_back(Ringing{note.frame, note.frame + note.frames, note.song});
}

void SceneRecorder::addFrames(const short* frames, std::uint64_t count) {
    meters.add(frames, count);
    framesFed += count;
    // Must run before the erase, which drops notes that ended within this piece but may have rung
    // on its clips.
    creditClips();
    // Kept: what may still ring on a frame not measured yet.
    ringing.erase(std::remove_if(ringing.begin(), ringing.end(),
                                 [this](const Ringing& note) { return note.end <= framesFed; }),
                  ringing.end());
}

void SceneRecorder::creditClips() {
    const std::vector<std::uint64_t>& times = meters.firstClipTimes();
    // clips runs parallel to times, so only moments added since the last call are credited.
    while (clips.size() < times.size()) {
        ClipMoment moment{times[clips.size()], {}};
        for (const Ringing& note : ringing) {
            if (note.start <= moment.frame && moment.frame < note.end)
                moment.songs.push_back(note.song);
        }
        // Sorting brings equal indices together, so unique leaves a song with two overlapping
        // notes listed once.
        std::sort(moment.songs.begin(), moment.songs.end());
        moment.songs.erase(std::unique(moment.songs.begin(), moment.songs.end()),
                           moment.songs.end());
        clips.push_back(std::move(moment));
    }
}

void SceneRecorder::finish(SceneReport* report) {
    // Gives the note meter the end of the mix before its figures are read below.
    noteMeter.finish(framesFed);
    report->rate = rate;
    report->frames = framesFed;
    report->songs = songs;
    report->mix = meters.measurements();
    report->channels = int(report->mix.channels.size());
    report->shortTerm = meters.shortTermCurve().points();
    report->voices = noteMeter.voicesCurve().points();
    report->mostVoices = noteMeter.mostVoices();
    report->mostVoicesAt = noteMeter.mostVoicesAt();
    report->longestSilence = noteMeter.longestSilence();
    report->clips = clips;
    for (std::size_t s = 0; s < figures.size(); ++s)
        figures[s].longestSilence = noteMeter.longestSilence(int(s));
    report->songFigures = figures;
    report->lanes = lanes;
}
