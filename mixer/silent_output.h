// Playing into nothing at the true rate, where SDL's dummy driver is asked for (a server that
// streams the mix into a pipe for other rooms needs no sound card). The dummy driver waits a whole
// number of milliseconds after each buffer, rounded down (10 ms for the 10.67 ms of a buffer at
// 48000 Hz), so with the time the mixing takes its stream runs a few percent fast, or at 22050 Hz
// on a busy machine a little slow, and a reader that takes the mix at the true rate (snapserver)
// is overrun or starved. So the silent output is SDL's disk driver into /dev/null instead, told
// to wait a millisecond or so less than a buffer lasts, and the pacer waits out what the stream
// gained on the mixer's thread, up to the moment the buffer is due on the monotonic clock, once
// it has gained a quarter of a buffer: so the stream runs ahead of the true rate by less than
// that, and the thread wakes about once a buffer, as a device would wake it. The moments are
// counted from the stream's frames, so no rounding adds up however long the scene plays.
//
// Waiting on the mixer's thread is allowed here alone among live outputs: there is no device to
// underrun, the driver itself would have slept there, and the wait is the rest of a buffer that
// is not due yet. A real device never gets the pacer: it keeps its own time.
//
// Threads: chooseSilentOutput and startSilentOutputPacer on the main thread; the pacer's effect on
// the mixer's.
#pragma once

#include <cstdint>

// When the dummy driver is asked for (SDL_AUDIODRIVER), asks SDL for the disk driver into /dev/null
// with a wait shorter than a buffer at rate instead, and returns true: open the device then with
// standard error silenced, since the disk driver warns that it writes a file. False, changing
// nothing, for any other driver. Before SDL's audio is initialised.
bool chooseSilentOutput(int rate);

// The whole milliseconds the disk driver is told to wait after each of its device's buffers, at
// rate on the classic library or the compatibility layer (whose device may play shorter buffers).
int silentDriverWaitMillis(int rate, bool compatibilityLayer);

// Under the audio lock, on the mixer just opened at rate with frameBytes bytes a frame: when the
// silent output was chosen, an effect on the whole mix that paces it, counting from the next
// buffer; it is registered before the stream clock's, so the clock sees each buffer when it is
// due. Does nothing for any other output. False with SDL_mixer's error when the effect cannot be
// registered.
bool startSilentOutputPacer(int rate, int frameBytes);

// The moments a paced stream's buffers are due. The first buffer sets the start; each later one is
// due when the frames mixed since take at the nominal rate. A buffer mixed late is not waited for,
// and the buffers after it catch up, the driver waiting less than they last; one later than a stall
// allows starts the count anew there, rather than rushing through what the stall lost.
class OutputPacer {
public:
    explicit OutputPacer(int rate) : rate(rate) {}

    // After a buffer of frames was mixed at nowMicros: the moment to wait until before it counts
    // as played, nowMicros when it is due already.
    std::int64_t dueMicros(std::int64_t frames, std::int64_t nowMicros);

    // How late a buffer may be for the ones after it to catch up.
    static constexpr std::int64_t kStallMicros = 500000;

private:
    const int rate;
    bool started = false;
    std::int64_t startMicros = 0;
    std::int64_t framesSinceStart = 0;
};
