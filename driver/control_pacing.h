// When the control port reads its socket again while packets keep coming (control/udp_endpoint.h):
// a little before the mixer's next buffer, which takes the commands queued by then at its start
// (mixer/mix_commands.h). A stream of messages so wakes the port's thread once a buffer rather
// than once a message, and a command still takes effect on the buffer it would have if read the
// moment it came, but for one that comes in the lead before a buffer, which waits for the buffer
// after: from its arrival to its effect, one buffer at most, as before.
//
// Threads: any; it reads the clock without a lock.
#pragma once

#include <cstdint>

#include "mixer/stream_clock.h"

// How long before a buffer the port reads: room for the thread's wake-up, its reading of what
// came and the mixer's own lateness against its clock; at most a quarter of a buffer.
constexpr std::int64_t kControlReadLeadMicros = 2000;

// The microseconds from nowMicros (on the clock's wall clock) to the next read: the lead before
// the next buffer whose lead has not begun yet, and never more than a buffer's length.
std::int64_t microsUntilControlRead(const StreamClock& clock, std::int64_t nowMicros);
