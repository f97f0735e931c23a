/*
 * Turns one scene event into a line of JSON. eventJsonLine writes the fields common to the kinds
 * first, then switches on the kind to add its own; addNote builds on addSong, so played and
 * refused notes share one layout. Names are looked up while the line is built, not carried as text
 * in the event. The JSON object keeps insertion order, so the order of the assignments is the
 * order of the fields in the file.
 */
#include "events/event_json.h"

#include <time.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "mixer/scene_names.h"
#include "mixer/speaker_layout.h"

namespace {

void addSong(const SceneEvent& event, nlohmann::ordered_json* line) {
    (*line)["song"] = sceneSongName(event.song);
    (*line)["song_index"] = event.song;
}

void addNote(const SceneEvent& event, nlohmann::ordered_json* line) {
    addSong(event, line);
    (*line)["pass"] = event.pass;
    (*line)["note"] = event.note;
    (*line)["sound"] = sceneNameText(event.name);
    (*line)["angle"] = event.angle;
    (*line)["distance"] = event.distance;
    (*line)["frames"] = event.frames;
}

}  // namespace

const char* eventKindName(SceneEventKind kind) {
    switch (kind) {
        case SceneEventKind::kNote:
            return "note";
        case SceneEventKind::kRefused:
            return "refused";
        case SceneEventKind::kSongStart:
            return "song_start";
        case SceneEventKind::kSongEnd:
            return "song_end";
        case SceneEventKind::kReload:
            return "reload";
        case SceneEventKind::kControl:
            return "control";
        case SceneEventKind::kStreamStart:
            return "stream_start";
        case SceneEventKind::kStreamEnd:
            return "stream_end";
        case SceneEventKind::kCaptureStart:
            return "capture_start";
        case SceneEventKind::kDropped:
            return "dropped";
    }
    // Reached only by a value outside the cases above. With no default label, a compiler can warn
    // when a new kind is not given a name.
    return "unknown";
}

std::string localTimeText(std::int64_t micros) {
    const time_t seconds = time_t(micros / 1000000);
    tm local = {};
    // localtime_r fills the caller's own tm, where localtime would use a buffer shared between
    // threads.
    localtime_r(&seconds, &local);
    char text[48];
    const std::size_t length = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // Appends the milliseconds where strftime stopped: 7250000 micros is 7 whole seconds, and 7250
    // % 1000 leaves ".250".
    std::snprintf(text + length, sizeof text - length, ".%03d", int(micros / 1000 % 1000));
    return text;
}

std::string eventJsonLine(const SceneEvent& event, const EventLineClock& clock) {
    nlohmann::ordered_json line;
    line["event"] = eventKindName(event.kind);
    line["frame"] = event.frame;
    // A clock left at its default rate of 0 gives 0.0 seconds instead of a division by zero. The
    // cast keeps the fraction: frame 11025 at 22050 is 0.5.
    line["seconds"] = clock.rate > 0 ? double(event.frame) / clock.rate : 0.0;
    if (clock.wallMicrosAt != nullptr)
        line["time"] = localTimeText(clock.wallMicrosAt(event.frame));
    switch (event.kind) {
        case SceneEventKind::kNote:
            addNote(event, &line);
            break;
        case SceneEventKind::kRefused:
            addNote(event, &line);
            line["reason"] = refusalText(event.refusal);
            break;
        case SceneEventKind::kSongStart:
        case SceneEventKind::kSongEnd:
            addSong(event, &line);
            break;
        case SceneEventKind::kReload:
            // The meaning of counts depends on the kind and on position alone, so these indexes
            // must match the order in which the event's producer fills them.
            line["changed"] = event.counts[0];
            line["started"] = event.counts[1];
            line["stopped"] = event.counts[2];
            line["kept"] = event.counts[3];
            line["sounds_decoded"] = event.counts[4];
            line["sounds_kept"] = event.counts[5];
            break;
        case SceneEventKind::kControl:
            line["command"] = sceneNameText(event.name);
            break;
        case SceneEventKind::kStreamStart:
            line["rate"] = event.counts[0];
            line["channels"] = event.counts[1];
            line["seed"] = event.counts[2];
            line["speakers"] = describeSpeakerLayout(speakerLayout());
            break;
        case SceneEventKind::kDropped:
            line["count"] = event.counts[0];
            break;
        // These kinds have no fields beyond the common ones.
        case SceneEventKind::kStreamEnd:
        case SceneEventKind::kCaptureStart:
            break;
    }
    // An indent of -1 keeps the object on one line, and false leaves UTF-8 text unescaped. The
    // replace handler matters because the default one throws on bytes that are not UTF-8.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
