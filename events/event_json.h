// One scene event (mixer/scene_events.h) as one line of JSON, the events file's form: an object
// whose "event" names its kind, with "frame" and "seconds" on the output stream and the fields of
// its kind (docs/guide.md lists them all; scripts rely on the names, so a name never changes).
// The text is made by nlohmann-json, so names with quotes, backslashes or control characters come
// out escaped, and bytes that are not UTF-8 are each replaced by U+FFFD: every line is valid JSON.
#pragma once

#include <cstdint>
#include <string>

#include "mixer/scene_events.h"

struct EventLineClock {
    int rate = 0;  // the output stream's frames per second
    // The wall-clock time, in microseconds since 1970, at which the mix is heard at a frame: a
    // "time" field, in local time, when given (live play); none in a render, which keeps no time.
    std::int64_t (*wallMicrosAt)(std::int64_t frame) = nullptr;
};

// The event's "event" name: "note", "refused", "song_start" and so on.
const char* eventKindName(SceneEventKind kind);

// The line of event, without its line end.
std::string eventJsonLine(const SceneEvent& event, const EventLineClock& clock);

// Local time at micros since 1970, as 2026-12-21T14:03:07.250.
std::string localTimeText(std::int64_t micros);
