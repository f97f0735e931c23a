// Reading a replay file: the commands of a run, each at its frame, to be carried out again. A
// control log (control_log.h) is one; so is a score written by hand. One line each:
//
//   TIME ADDRESS [ARGUMENT...]
//
// TIME is a frame (digits alone, as the log writes it) or a moment from the start in the forms of
// a duration, with its unit ("90s", "1.5s", "10m", "1h30m", "250ms", "0s"; text/duration.h),
// which becomes the frame at the rate given, rounded to the nearest as the mixer's clock rounds.
// ADDRESS and ARGUMENTS are a control message (vocabulary.h) with numbers for arguments. Blank
// lines and lines whose first character that is not a blank is '#' are skipped.
//
// The whole file is read before anything plays: a line out of order (earlier than the line
// before it), an unknown address, bad arguments, or a command that answers a sender (status,
// subscribe), which a replay has none of, refuses the file with FILE:LINE and the reason.
//
// Pure functions of their input; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "control/vocabulary.h"

struct ReplayEntry {
    std::int64_t frame = 0;
    Command command;
    int line = 0;  // in the file, from 1
};

// Reads the file at path. False with *error ("FILE:LINE: reason", or "cannot read FILE: reason")
// when it cannot be read or is refused; *entries then holds nothing new.
bool readReplayFile(const std::string& path, int rate, std::vector<ReplayEntry>* entries,
                    std::string* error);
// The same for the text of a file called name.
bool parseReplay(const std::string& text, const std::string& name, int rate,
                 std::vector<ReplayEntry>* entries, std::string* error);
