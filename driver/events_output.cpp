#include "driver/events_output.h"

#include <iostream>

#include "driver/options.h"
#include "events/events_file.h"
#include "mixer/mix_capture.h"
#include "mixer/mixer_clock.h"
#include "mixer/mixer_settings.h"
#include "patterns/play_clock.h"
#include "patterns/song_time.h"

namespace {

bool rendering = false;  // main thread

// A record at the frame the mix has reached.
SceneEvent eventNow(SceneEventKind kind) {
    SceneEvent event;
    event.kind = kind;
    event.frame = mixerClock().mixedFrames();
    return event;
}

}  // namespace

bool startSceneEvents(const Options& options, std::uint32_t sceneSeed) {
    if (options.events.empty()) return true;
    rendering = options.rendersScene();
    std::string error;
    // A render keeps no time: its mixer waits for the file rather than lose a record.
    if (!openEventsFile(options.events,
                        rendering ? EventPace::kWaitForReader : EventPace::kDropWhenBehind,
                        !rendering, &error)) {
        std::cerr << "quellvar: cannot write " + options.events + ": " + error + "\n" << std::flush;
        return false;
    }
    SceneEvent start = eventNow(SceneEventKind::kStreamStart);
    // A render's stream begins again at frame 0 with its file (render.h).
    if (rendering) start.frame = 0;
    start.counts[0] = std::uint32_t(openedMixerRate());
    start.counts[1] = std::uint32_t(mixerOutputChannels());
    start.counts[2] = sceneSeed;
    recordSceneEvent(start);
    return true;
}

void endSceneEvents() {
    if (sceneEventsWanted()) {
        SceneEvent end = eventNow(SceneEventKind::kStreamEnd);
        // The mixer runs on after a take, mixing nothing of the scene: a render ends with its file.
        if (rendering) end.frame = std::int64_t(mixCaptureFrames());
        recordSceneEvent(end);
    }
    closeEventsFile();
}

void recordSongEvent(SceneEventKind kind, int songPosition, std::uint64_t logicalMicros) {
    if (!sceneEventsWanted()) return;
    SceneEvent event;
    event.kind = kind;
    event.song = songPosition;
    event.frame = noteFrameAt(logicalMicros, openedMixerRate());
    songPlayClock().recordSongEvent(event);
}

void recordReloadEvent(int changed, int started, int stopped, int kept, int decoded,
                       int soundsKept) {
    if (!sceneEventsWanted()) return;
    SceneEvent event = eventNow(SceneEventKind::kReload);
    const int counts[6] = {changed, started, stopped, kept, decoded, soundsKept};
    for (int i = 0; i < 6; ++i) event.counts[i] = std::uint32_t(counts[i]);
    recordSceneEvent(event);
}
