// Render mode and recording. A render plays the scene through the same players, trees, notes and
// mixer channels as a live run, with the mixer as the clock (patterns/mixed_clock.h): SDL's disk
// driver mixes flat out into /dev/null (mixer/audio_device.h), so no device is touched, and the
// mix of every buffer from the players' start on goes to a file (mixer/mix_capture.h). The
// render's stream counts its frames from the file's first (restartMixerClockCount), so the frames
// of its events are the file's in every run; once the take is over the scene's time stands still.
// A recording plays live and writes the same capture of the mix.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "driver/song_players.h"
#include "mixer/mixer_settings.h"
#include "patterns/play_clock.h"

class SimpleSound;
class Song;

constexpr int kRenderRefused = 2;
constexpr int kRenderCannotWrite = 255;

// False after saying why when a render of lengthMillis (0: until the scene ends) would never end:
// a song that plays endlessly, among those players plays, and no length. renderScene asks it
// first.
bool renderEnds(const std::list<Song*>& songs, const SongPlayers& players,
                std::uint64_t lengthMillis);

// The render or recording of one scene, owned by the scene. Main thread, but for what the mixer's
// thread keeps of a render under way (marked below), which only its callbacks touch.
class Render {
public:
    // Renders the started-up scene, songs played by players seeded from sceneSeed, to path (empty:
    // to no file, for the capture's second reader alone, mix_capture.h):
    // lengthMillis of it, or (0) until every song has ended and the last sound has rung out. Prints
    // why and answers kRenderRefused when the scene has an endless song and no length; answers
    // kRenderCannotWrite when path cannot be written. Otherwise starts the players, returns once
    // the render is complete or stopped (a signal, or "q" on the console) with the file closed,
    // and answers 0. A progress line goes to standard error when it is a terminal. playing, when
    // given, is called once the players play, before the first buffer of the take: what steers
    // the songs finds them there.
    int renderScene(const std::list<Song*>& songs, SongPlayers* players, const std::string& path,
                    std::uint64_t lengthMillis, std::uint32_t sceneSeed,
                    const std::function<void()>& playing = nullptr);

    // Starts writing the mix of the started-up scene to path, from the next buffer on, until the
    // shutdown. False after printing why when path cannot be written.
    bool startRecording(const std::string& path);

    // When the recording has ended by itself (a write failed, or the disk fell behind), closes its
    // file and says so on standard error, at once rather than at the shutdown; the scene plays on.
    // Main thread, while the players run.
    void checkRecording();

    // Closes the file of a render or a recording and puts live play's mixer hook back; nothing
    // without one. The shutdown calls it once the players have been joined, before the songs are
    // deleted.
    void finishRenderAndRecording();

    // True once a write to the file of a render or a recording failed (said then on standard
    // error): the take is incomplete, and the run ends with status 255 as when the file cannot be
    // opened.
    bool captureWriteFailed() const { return captureFailed; }

private:
    static bool beginBuffer(void* render, int frames);
    static bool bufferWritten(std::uint64_t framesWritten);
    static bool startOnItsFrame(SimpleSound* sound, const NoteStart& start);
    bool renderOver() const;
    void printProgress();
    void closeCapture();

    bool rendering = false;
    bool recording = false;          // a recording's file is open
    std::string capturePath;         // the file of the render or recording
    bool captureFailed = false;      // a write to it failed
    std::uint64_t lengthFrames = 0;  // 0: until the scene has ended
    int renderRate = kDefaultMixerRate;
    std::uint64_t wallStartMillis = 0;
    std::uint64_t shownFrames = ~std::uint64_t{0};  // what the progress line shows
    std::atomic<bool> renderComplete{false};        // set by the mixer's thread
    std::uint64_t framesMixed = 0;                  // the mixer's thread only
};
