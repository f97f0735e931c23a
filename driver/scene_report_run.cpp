/*
 * Measures the mix of a scene while it is being captured and turns the figures into a report page,
 * or into one line of loudness. startSceneReport builds a ReportRun, keeps it in run and hands it
 * to the capture as its reader's context; takeFrames then feeds the recorder on the capture's
 * thread. Events pass through takeEvent into pending, where they wait until takeFrames drains
 * them, so pendingMutex guards that hand-over and nothing else. finishSceneReport takes the run
 * back and detaches the readers before it asks the recorder for its findings.
 */
#include "driver/scene_report_run.h"

#include <sched.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <unordered_map>
#include <vector>

#include "driver/options.h"
#include "driver/scene.h"
#include "driver/scene_loading.h"
#include "driver/solo_renders.h"
#include "measure/channel_weights.h"
#include "mixer/mix_capture.h"
#include "mixer/mixer_settings.h"
#include "mixer/scene_events.h"
#include "mixer/scene_names.h"
#include "mixer/speaker_layout.h"
#include "patterns/song.h"
#include "patterns/sound_shares.h"
#include "report/report_page.h"
#include "report/report_warnings.h"
#include "report/scene_recorder.h"
#include "sync/mutex.h"

namespace {

// The report under way. The recorder is the capture thread's while the render runs; the events
// come from whichever thread reads them, into pending, which that thread drains.
struct ReportRun {
    bool loudnessOnly = false;
    std::uint64_t lengthFrames = 0;  // 0: until the scene ends
    std::string path;
    std::ofstream page;
    SceneReport report;
    std::unique_ptr<SceneRecorder> recorder;
    // Null when only the loudness is measured, when a solo was asked for or when the scene has
    // fewer than two songs.
    std::unique_ptr<SoloRenders> solos;

    Mutex pendingMutex;
    std::vector<SceneEvent> pending GUARDED_BY(pendingMutex);
    bool captureStartKnown GUARDED_BY(pendingMutex) = false;
    // The frame, as events count them, that is frame 0 of the report; it means nothing until
    // captureStartKnown is set.
    std::int64_t captureStart GUARDED_BY(pendingMutex) = 0;

    // The capture thread's: sounds by their scene name, numbered in the order first heard.
    std::unordered_map<std::uint32_t, std::uint32_t> soundIndex;
    // The reverse of soundIndex: the name at i has index i. Both grow together in noteOf, and
    // finishSceneReport writes the sounds out in this order, so that a note's sound number finds
    // its text.
    std::vector<std::uint32_t> soundNames;
    // Must be empty before it is swapped with pending, or notes already recorded would go round
    // again. The swap keeps the lock short.
    std::vector<SceneEvent> draining;
};

ReportRun* run = nullptr;  // main thread, while a report is under way

void takeEvent(void* context, const SceneEvent& event) {
    ReportRun* report = static_cast<ReportRun*>(context);
    // Other kinds are dropped before the lock is taken.
    if (event.kind != SceneEventKind::kNote && event.kind != SceneEventKind::kRefused &&
        event.kind != SceneEventKind::kCaptureStart) {
        return;
    }
    MutexLock lock(report->pendingMutex);
    if (event.kind == SceneEventKind::kCaptureStart) {
        report->captureStart = event.frame;
        report->captureStartKnown = true;
        return;
    }
    report->pending.push_back(event);
}

ReportNote noteOf(ReportRun* report, const SceneEvent& event, std::int64_t captureStart) {
    ReportNote note;
    note.song = event.song;
    // Names 7, 9, 7 heard in that order get the indices 0, 1, 0.
    auto found = report->soundIndex.find(event.name);
    if (found == report->soundIndex.end()) {
        found =
            report->soundIndex.emplace(event.name, std::uint32_t(report->soundNames.size())).first;
        report->soundNames.push_back(event.name);
    }
    note.sound = found->second;
    // With captureStart 1000, an event at frame 1480 lands on 480. One at 990 would be -10, which
    // as an unsigned number is a huge frame, so it is held at 0.
    note.frame = std::uint64_t(std::max<std::int64_t>(event.frame - captureStart, 0));
    note.frames = std::uint64_t(std::max<std::int64_t>(event.frames, 0));
    note.pass = event.pass;
    note.refused = event.kind == SceneEventKind::kRefused;
    if (note.refused) {
        note.channelsFull = event.refusal == NoteRefusal::kNoFreeChannel;
        note.reason = refusalText(event.refusal);
    }
    return note;
}

// The capture's second reader, on its thread: first every note made so far (the mixer records
// a buffer's notes before it hands the buffer over), then the frames.
bool takeFrames(void* context, const short* frames, std::uint64_t count) {
    ReportRun* report = static_cast<ReportRun*>(context);
    // No event reader is attached in this mode, so captureStartKnown stays false and the loop
    // below would not end.
    if (report->loudnessOnly) {
        report->recorder->addFrames(frames, count);
        return true;
    }
    std::int64_t captureStart = 0;
    // The first buffer's record of where the file begins follows its handing over closely.
    for (bool known = false; !known;) {
        // Called without pendingMutex, because takeEvent locks it and may run on this thread
        // during the call.
        readSceneEvents();
        {
            MutexLock lock(report->pendingMutex);
            known = report->captureStartKnown;
            captureStart = report->captureStart;
            // Notes are taken only once the start is known, under the same lock, so none is placed
            // against the initial 0. For later buffers the loop runs once.
            if (known) report->draining.swap(report->pending);
        }
        if (!known) sched_yield();
    }
    for (const SceneEvent& event : report->draining)
        report->recorder->addNote(noteOf(report, event, captureStart));
    report->draining.clear();
    report->recorder->addFrames(frames, count);
    return true;
}

// One weight for each channel, in channel order: from the speaker's angle when the layout is a
// ring, else the standard weights for that number of channels.
std::vector<ChannelWeight> mixWeights() {
    const SpeakerLayout& layout = speakerLayout();
    if (!layout.isRing()) return standardChannelWeights(mixerOutputChannels());
    std::vector<ChannelWeight> weights;
    for (int c = 0; c < layout.channels; ++c) weights.push_back(channelWeightAt(layout.angles[c]));
    return weights;
}

}  // namespace

bool startSceneReport(const Options& options, const Scene& scene) {
    const std::uint32_t sceneSeed = scene.seed;
    // Owned here until the end, so each early return frees the run and closes its page.
    auto report = std::make_unique<ReportRun>();
    // An empty report path is what selects loudness alone.
    report->loudnessOnly = options.report.empty();
    report->path = options.report;
    if (!report->loudnessOnly)
        report->page.open(options.report, std::ios::binary | std::ios::trunc);
    if (!report->loudnessOnly && !report->page) {
        std::cerr << "quellvar: cannot write " + options.report + ": " + std::strerror(errno) + "\n"
                  << std::flush;
        return false;
    }
    std::vector<ReportSong> songs;
    std::vector<std::size_t> places;
    std::vector<std::string> names;
    for (const Song* song : scene.lst_psongs) {
        songs.push_back(ReportSong{song->songName, song->angle, song->distance, "",
                                   weightedSoundShares(*song)});
        // songs, places and names are filled in step, so one index means the same song in all
        // three and in inFile.
        places.push_back(song->place);
        names.push_back(song->songName);
    }
    const std::vector<std::string> inFile = placesInFile(scene.startupLoad, places);
    for (std::size_t s = 0; s < songs.size(); ++s) songs[s].place = inFile[s];

    // Rounded up to a whole frame: 1 ms at 44100 Hz is 44.1 frames and gives 45. A length of 0
    // stays 0, since 999 / 1000 is 0, and so still means until the scene ends.
    const std::uint64_t lengthFrames =
        (options.lengthMillis * std::uint64_t(openedMixerRate()) + 999) / 1000;
    report->lengthFrames = lengthFrames;
    // songs is moved away here; the solo renders below use names instead.
    report->recorder = std::make_unique<SceneRecorder>(
        openedMixerRate(), mixWeights(), std::move(songs), lengthFrames,
        report->loudnessOnly ? LoudnessDetail::kIntegratedOnly : LoudnessDetail::kEveryFigure);
    if (!report->recorder->valid()) {
        std::cerr << "quellvar: cannot measure the mix: " + report->recorder->error() + "\n"
                  << std::flush;
        return false;
    }
    SceneReport& figures = report->report;
    figures.playlist = options.playlist;
    figures.pageFile = options.report;
    figures.seed = sceneSeed;
    figures.speakers = describeSpeakerLayout(options.speakers);
    figures.gainDb = options.gainDb;

    // The last step that can answer false: once attached, the reader holds a plain pointer to the
    // run, which a later early return would free under it.
    if (!report->loudnessOnly &&
        !attachSceneEventReader(takeEvent, nullptr, report.get(), EventPace::kWaitForReader)) {
        std::cerr << "quellvar: the report cannot read the scene's events: they have " +
                         std::to_string(kMaxSceneEventReaders) + " readers already\n"
                  << std::flush;
        return false;
    }
    // A song alone is a report of its own; a scene of one song is that song alone.
    if (!report->loudnessOnly && options.solo.empty() && names.size() > 1)
        report->solos = std::make_unique<SoloRenders>(options, sceneSeed, names);
    run = report.release();
    // Comes last, because takeFrames needs the recorder and the attached event reader in place.
    setMixCaptureReader(takeFrames, run);
    return true;
}

int finishSceneReport(int renderStatus, bool stopped) {
    // Null when no report was started or it is already finished; the render's status then passes
    // through.
    if (run == nullptr) return renderStatus;
    // Owned again, so every return below frees the run.
    std::unique_ptr<ReportRun> report(run);
    run = nullptr;
    setMixCaptureReader(nullptr, nullptr);
    if (!report->loudnessOnly) detachSceneEventReader(takeEvent);
    if (renderStatus != 0) {
        if (report->solos != nullptr) report->solos->stop();
        return renderStatus;
    }

    SceneReport& figures = report->report;
    report->recorder->finish(&figures);
    if (report->loudnessOnly) {
        std::cerr << loudnessSummary(figures) + "\n" << std::flush;
        return 0;
    }
    for (std::uint32_t name : report->soundNames) figures.sounds.push_back(sceneNameText(name));
    if (report->solos != nullptr) {
        // Stopped by a signal, or by "q" on the console, before the length: the songs alone would
        // be measured over more than the scene was.
        if (stopped || (report->lengthFrames != 0 && figures.frames < report->lengthFrames))
            report->solos->stop();
        // Results pair with songs by position, as names was filled in the scene's order. The loop
        // ends with the shorter list, so a song without a result keeps the figures it had.
        const std::vector<SoloLoudness>& alone = report->solos->wait();
        for (std::size_t s = 0; s < alone.size() && s < figures.songFigures.size(); ++s) {
            figures.songFigures[s].soloLoudness = alone[s].integrated;
            figures.songFigures[s].soloPeak = alone[s].peak;
        }
    } else if (figures.songFigures.size() == 1) {
        // No separate render was made for a lone song, so its solo figures are taken from the mix.
        figures.songFigures[0].soloLoudness = figures.mix.loudness.integrated;
        figures.songFigures[0].soloPeak = samplePeak(figures.mix);
    }

    std::string text;
    for (const std::string& line : reportWarnings(figures)) text += line + "\n";
    report->page << reportPage(figures);
    // Closed before the check, since buffered text may be written only now and a full disk would
    // show only here.
    report->page.close();
    const bool written = !report->page.fail();
    text += reportSummary(figures) + "\n";
    // The warnings and the summary are still said when the page fails; only the status turns to
    // 255.
    if (!written) text += "quellvar: cannot write " + report->path + "\n";
    std::cerr << text << std::flush;
    return written ? 0 : 255;
}
