#include "driver/events_output.h"

#include <iostream>

#include "driver/options.h"
#include "events/events_file.h"
#include "mixer/mixer_clock.h"
#include "mixer/mixer_settings.h"

namespace {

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
    const bool render = !options.render.empty();
    std::string error;
    // A render keeps no time: its mixer waits for the file rather than lose a record.
    if (!openEventsFile(options.events,
                        render ? EventPace::kWaitForReader : EventPace::kDropWhenBehind, !render,
                        &error)) {
        std::cerr << "quellvar: cannot write " + options.events + ": " + error + "\n" << std::flush;
        return false;
    }
    SceneEvent start = eventNow(SceneEventKind::kStreamStart);
    start.counts[0] = std::uint32_t(openedMixerRate());
    start.counts[1] = std::uint32_t(mixerOutputChannels());
    start.counts[2] = sceneSeed;
    recordSceneEvent(start);
    return true;
}

void endSceneEvents() {
    if (sceneEventsWanted()) recordSceneEvent(eventNow(SceneEventKind::kStreamEnd));
    closeEventsFile();
}

void recordSongEvent(SceneEventKind kind, int songPosition) {
    if (!sceneEventsWanted()) return;
    SceneEvent event = eventNow(kind);
    event.song = songPosition;
    recordSceneEvent(event);
}

void recordReloadEvent(int changed, int started, int stopped, int kept, int decoded,
                       int soundsKept) {
    if (!sceneEventsWanted()) return;
    SceneEvent event = eventNow(SceneEventKind::kReload);
    const int counts[6] = {changed, started, stopped, kept, decoded, soundsKept};
    for (int i = 0; i < 6; ++i) event.counts[i] = std::uint32_t(counts[i]);
    recordSceneEvent(event);
}
