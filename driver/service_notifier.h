// The service manager's view of the scene, through its notification socket (sd_notify; the
// socket is named by NOTIFY_SOCKET, set for a unit of Type=notify): READY=1 once start-up is done
// and the output stream has mixed its first buffer, STATUS= with the scene's summary whenever it
// changes, STOPPING=1 when the program stops, and, when the manager asks for a watchdog
// (WatchdogSec=, seen as WATCHDOG_USEC), WATCHDOG=1 every half period in which the stream's frames
// have advanced. A device that stops taking samples stops the mixer, so the beats stop and the
// manager restarts the service. Outside a service nothing is sent and no thread is started.
//
// Threads: every function on the main thread. Between start and stop a thread of the notifier's
// own reads the sources every half period (every second without a watchdog) and sleeps in
// between; the sources must answer on any thread without waiting for the mixer's.
#pragma once

#include <cstdint>
#include <string>

struct ServiceSources {
    std::int64_t (*framesMixed)();  // the frames the output stream has mixed so far
    std::string (*summary)();       // one line on how the scene plays
};

// Takes the sources and looks for a service manager; before start-up, on live play only.
void prepareServiceNotifier(const ServiceSources& sources);

// Starts the notifier's thread, when there is a service manager, once the output stream's clock
// runs (start-up calls it then): the watchdog beats while start-up decodes, as the mixer already
// mixes. Should the thread not start, says so on standard error; the scene plays on, without the
// watchdog's beats.
void startServiceNotifier();

// The scene has started: READY=1 goes out once the stream has mixed its first buffer, with the
// summary (at once, without the notifier's thread: it could not start, or the stream's clock did
// not).
void tellServiceReady();

// Sends STOPPING=1: the program has begun to stop. The watchdog beats on while the stream
// advances (through a fade out), and no STATUS= follows. Nothing outside a service.
void tellServiceStopping();

// Ends the notifier's thread, once nothing plays any more; STOPPING=1 too when it was not sent.
void stopServiceNotifier();
