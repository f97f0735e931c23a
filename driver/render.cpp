#include "driver/render.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>

#include "driver/console.h"
#include "driver/fades.h"
#include "driver/song_players.h"
#include "mixer/audio_device.h"
#include "mixer/mix_capture.h"
#include "mixer/mix_commands.h"
#include "mixer/mix_level.h"
#include "mixer/mixer_clock.h"
#include "mixer/mixer_engine.h"
#include "mixer/mixer_settings.h"
#include "mixer/monotonic_time.h"
#include "mixer/scene_events.h"
#include "mixer/scheduled_starts.h"
#include "mixer/stream_clock.h"
#include "patterns/mixed_clock.h"
#include "patterns/song.h"
#include "sound/simple_sound.h"

namespace {

// The render under way, for the mixer's callbacks that take no pointer of their own; set before
// the mixer's hook is, and cleared once it is put back.
Render* active = nullptr;

std::string clockText(std::uint64_t frames, int rate) {
    const std::uint64_t seconds = frames / std::uint64_t(rate);
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                  static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

}  // namespace

// Queues a due note for its own frame: like a live note it sounds a fixed latency after its song's
// time (mixer_clock.h), and the mixed clock hands it over in the first buffer that starts at or
// after that time, so its frame lies one or two buffers ahead, where the queue of live play
// starts it (scheduled_starts.h). The render's stream counts from its first buffer, so the frame
// is the file's; a note aimed past the end of a take of a given length would not be in it, and is
// not started (nor recorded) at all.
bool Render::startOnItsFrame(SimpleSound* sound, const NoteStart& start) {
    const std::int64_t frame = noteFrameAt(start.logicalMicros, active->renderRate);
    const std::uint64_t lengthFrames = active->lengthFrames;
    if (lengthFrames != 0 && frame >= std::int64_t(lengthFrames)) return true;
    return sound->playAt(frame, StartOrder{start.songPosition, start.pass, start.order});
}

// The engine's work at the start of every buffer, on the mixer's thread (mixer/mixer_engine.h):
// the time moves to the buffer's start and the notes due are queued; the engine then starts the
// queued notes whose frame falls in this buffer. The commands the last buffers took (a replay's)
// have been carried out first: a song they started has its player counted and playing, so that
// its notes are queued on their frames as live.
bool Render::beginBuffer(void* data, int frames) {
    Render* render = static_cast<Render*>(data);
    // Once the take is over the scene's time stands still, so nothing is played or recorded past
    // the file's end, however long the mixer runs on until the shutdown.
    if (render->renderOver()) return false;
    awaitCommandsCarriedOut();
    if (render->framesMixed == 0) {
        // Each buffer's zero delay in the disk driver would otherwise sleep the kernel's default
        // timer slack of 50 microseconds, about as long as mixing the buffer takes.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    }
    beginMixedBuffer(render->framesMixed);
    render->framesMixed += std::uint64_t(frames);
    return true;
}

// After each buffer has been written: the render is complete at its length, or without one once
// every song has ended and no note waits or sounds, or once a fade out has reached silence.
bool Render::bufferWritten(std::uint64_t framesWritten) {
    const std::uint64_t lengthFrames = active->lengthFrames;
    const bool complete =
        fadeOutEnded() || (lengthFrames != 0 ? framesWritten >= lengthFrames
                                             : mixedClockPlayersDone() && scheduledStarts() == 0 &&
                                                   playingChannels() == 0);
    if (complete) {
        active->renderComplete = true;
        wakeConsole();
    }
    return complete;
}

// Complete, or ended by a write that failed (a full disk): mixing on would write nothing.
bool Render::renderOver() const { return renderComplete || !mixCaptureRunning(); }

// Rendered time, total, and speed against real time, over one line that is redrawn.
void Render::printProgress() {
    const std::uint64_t frames = mixCaptureFrames();
    if (frames == shownFrames) return;
    shownFrames = frames;
    const std::uint64_t wallMillis = std::uint64_t(monotonicMicros() / 1000) - wallStartMillis;
    const double speed =
        wallMillis > 0 ? double(frames) * 1000 / double(renderRate) / double(wallMillis) : 0;
    char line[128];
    std::snprintf(line, sizeof line, "\rrendered %s of %s, %.0fx real time ",
                  clockText(frames, renderRate).c_str(),
                  lengthFrames != 0 ? clockText(lengthFrames, renderRate).c_str() : "the scene",
                  speed);
    std::cerr << line << std::flush;
}

// Closes the file of a render or recording; a write that failed is said once and remembered.
void Render::closeCapture() {
    std::string error;
    if (stopMixCapture(&error)) return;
    std::cerr << "quellvar: cannot write " + capturePath + ": " + error + "\n" << std::flush;
    captureFailed = true;
}

bool renderEnds(const std::list<Song*>& songs, const SongPlayers& players,
                std::uint64_t lengthMillis) {
    for (Song* song : songs) {
        if (lengthMillis == 0 && song->loops == kEndlessLoops && players.playsInScene(*song)) {
            std::cerr << "quellvar: \"" + song->songName +
                             "\" plays endlessly, so the render would never end: give its "
                             "length with --length\n"
                      << std::flush;
            return false;
        }
    }
    return true;
}

int Render::renderScene(const std::list<Song*>& songs, SongPlayers* players,
                        const std::string& path, std::uint64_t lengthMillis,
                        std::uint32_t sceneSeed, const std::function<void()>& playing) {
    if (!renderEnds(songs, *players, lengthMillis)) return kRenderRefused;
    renderRate = openedMixerRate();
    lengthFrames = (lengthMillis * std::uint64_t(renderRate) + 999) / 1000;
    framesMixed = 0;
    renderComplete = false;
    rendering = true;
    capturePath = path;

    // The file is opened before any player starts, so a file that cannot be written ends the
    // run before a song is announced.
    std::string error;
    if (openMixCapture(path, CapturePace::kWaitForSink, &error) != CaptureOpened::kOpen) {
        std::cerr << "quellvar: cannot write " + path + ": " + error + "\n" << std::flush;
        rendering = false;
        return kRenderCannotWrite;
    }
    active = this;
    PlayClock& clock = startMixedClock(int(songs.size()), renderRate, startOnItsFrame);
    players->letsDance(songs, sceneSeed, clock);
    setMixedPlayers(players->startedPlayerCount());
    if (playing) playing();

    // All from the same buffer on: the first buffer mixed with the players is the file's first,
    // and the stream's frame 0.
    {
        AudioLock sameBuffer;
        restartMixerClockCount();
        setSceneOriginFrame(
            0);  // the render's stream is its scene: a replay's frames are its file's
        beginMixCapture(lengthFrames, bufferWritten);
        setBufferWork(beginBuffer, this);
        beginSceneFades(lengthFrames);
    }

    wallStartMillis = std::uint64_t(monotonicMicros() / 1000);
    const bool progress = isatty(STDERR_FILENO) == 1;
    ConsoleEnd end;
    end.sceneOver = [this] { return renderOver(); };
    // The lines of refused notes are printed here: the mixer's thread may not wait for standard
    // output.
    end.tick = [this, progress] {
        readSceneEvents();
        if (progress) printProgress();
    };
    const int signals = runConsole(end);
    if (!renderOver()) fadeOutOnStop(end, signals);  // stopped early: the take ends faded out
    closeCapture();
    // The scene's time stands still now: the players' rests pass at once, so that they end as
    // soon as they are told to, starting nothing more.
    releaseMixedClock();
    if (progress) {
        printProgress();  // the final figures, unless the loop's last tick showed them
        std::cerr << "\n" << std::flush;
    }
    return captureFailed ? kRenderCannotWrite : 0;
}

bool Render::startRecording(const std::string& path) {
    capturePath = path;
    std::string error;
    const CaptureOpened opened = openMixCapture(path, CapturePace::kKeepTime, &error);
    if (opened == CaptureOpened::kOpen) {
        beginMixCapture(0, nullptr);
        recording = true;
        return true;
    }
    if (opened == CaptureOpened::kNoWriter) {
        // The scene plays without its recording, and the run ends as after a write that failed.
        std::cerr << "quellvar: the recording to " + path + " is off: " + error +
                         "; the scene plays on\n"
                  << std::flush;
        captureFailed = true;
        return true;
    }
    std::cerr << "quellvar: cannot write " + path + ": " + error + "\n" << std::flush;
    return false;
}

void Render::checkRecording() {
    for (const std::string& line : takeMixCaptureNews()) {
        std::cerr << "quellvar: " + line + "\n" << std::flush;
    }
    if (!recording || mixCaptureRunning()) return;
    recording = false;
    closeCapture();
}

void Render::finishRenderAndRecording() {
    recording = false;
    closeCapture();
    if (!rendering) return;
    setBufferWork(nullptr, nullptr);  // live play's buffers again
    releaseMixedClock();
    recordHeldSongEvents(std::int64_t(mixCaptureFrames()));
    rendering = false;
    active = nullptr;
}
