#include "patterns/song_time.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "mixer/mixer_settings.h"
#include "patterns/play_clock.h"
#include "text/console_lines.h"

namespace {

constexpr std::uint32_t kSliceMs = 500;

// What a player knows of its song's time; one per thread.
struct SongTime {
    bool started = false;
    std::uint64_t logicalMicros = 0;
    int songPosition = 0;
    const std::string* songName = nullptr;
    std::uint32_t passesBegun = 0;
    std::uint32_t pass = 0;
    std::uint32_t order = 0;  // of the next note within the pass
    std::uint64_t lateBoundMicros = 0;
    // A stall being caught up: notes skipped so far, and how late the first of them was.
    bool catchingUp = false;
    std::uint64_t skippedNotes = 0;
    std::uint64_t stallMicros = 0;
};

thread_local SongTime songTime;
thread_local const std::atomic<bool>* songStop = nullptr;
thread_local const std::atomic<bool>* threadStop = nullptr;  // the scene's stopAllThread
thread_local PlayClock* threadClock = nullptr;

PlayClock& songClock() { return threadClock != nullptr ? *threadClock : livePlayClock(); }

std::atomic<std::uint64_t> notesSkipped{0};  // by every song, since the process started

// The scene's common start (prepareScene); players wait for it under the mutex.
enum class Scene { kNone, kPreparing, kOpen };
std::mutex sceneMutex;
std::condition_variable sceneOpened;
Scene scene = Scene::kNone;
std::uint64_t sceneStartMicros = 0;

// The moment a song's logical time starts at: the scene's start, or now when no scene is open.
std::uint64_t songStartMicros() {
    std::unique_lock<std::mutex> lock(sceneMutex);
    sceneOpened.wait(lock, [] { return scene != Scene::kPreparing; });
    return scene == Scene::kOpen ? sceneStartMicros : songClock().nowMicros();
}

// One mixer buffer at the opened mixer's rate (at the default rate when no mixer is open).
std::uint64_t bufferMicrosOfMixer() { return mixerBufferMicros(openedMixerRate()); }

void ensureStarted() {
    if (!songTime.started) startSongTime(0, nullptr);
}

// One line in one write, so that other threads' lines never land inside it.
void reportStall() {
    const SongTime& t = songTime;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", double(t.stallMicros) / 1e6);
    const std::string name = t.songName != nullptr ? "\"" + *t.songName + "\"" : "a song";
    const std::string notes =
        std::to_string(t.skippedNotes) + (t.skippedNotes == 1 ? " note" : " notes");
    printErrorLine("quellvar: " + name + " fell " + seconds +
                   " s behind (the machine stalled): " + notes + " skipped to keep its beat");
}

void endStall() {
    if (!songTime.catchingUp) return;
    reportStall();
    songTime.catchingUp = false;
    songTime.skippedNotes = 0;
    songTime.stallMicros = 0;
}

// Advances the logical time by one slice and waits until it; a deadline still ahead means the song
// is on time.
void waitSlice(std::uint64_t sliceMicros) {
    PlayClock& playClock = songClock();
    songTime.logicalMicros += sliceMicros;
    if (songTime.catchingUp && songTime.logicalMicros > playClock.nowMicros()) endStall();
    playClock.waitUntilMicros(songTime.logicalMicros);
}

// The first moment from micros on that is a whole frame at rate and a whole microsecond, so that
// every note's frame is the scene's first frame plus the frames of its time from there, rounded
// once, as a render counts them: a live run and its replay then agree to the frame. At most
// rate / gcd(rate, 1000000) frames on (441 at 22050 and 44100 Hz, 20 ms or less).
std::uint64_t onAWholeFrame(std::uint64_t micros, int rate) {
    std::uint64_t a = std::uint64_t(rate);
    std::uint64_t b = 1000000;
    while (b != 0) {
        const std::uint64_t rest = a % b;
        a = b;
        b = rest;
    }
    // rate / a frames last exactly 1000000 / a microseconds.
    const std::uint64_t stepMicros = 1000000 / a;
    return (micros + stepMicros - 1) / stepMicros * stepMicros;
}

}  // namespace

void prepareScene() {
    std::lock_guard<std::mutex> lock(sceneMutex);
    scene = Scene::kPreparing;
}

void openScene(PlayClock& sceneClock) {
    std::lock_guard<std::mutex> lock(sceneMutex);
    sceneStartMicros = onAWholeFrame(sceneClock.nowMicros(), openedMixerRate());
    scene = Scene::kOpen;
    sceneOpened.notify_all();
}

std::uint64_t sceneOpenedAtMicros() {
    std::lock_guard<std::mutex> lock(sceneMutex);
    return sceneStartMicros;
}

void closeScene() {
    std::lock_guard<std::mutex> lock(sceneMutex);
    scene = Scene::kNone;
    sceneOpened.notify_all();
}

void startSongTime(int songPosition, const std::string* songName) {
    songTime = SongTime();
    songTime.started = true;
    songTime.logicalMicros = songStartMicros();
    songTime.songPosition = songPosition;
    songTime.songName = songName;
    songTime.lateBoundMicros = kLateNoteBuffers * bufferMicrosOfMixer();
}

void startLateSongTime(int songPosition, const std::string* songName) {
    startSongTime(songPosition, songName);
    songTime.logicalMicros = songClock().nowMicros();
}

void usePlayClock(PlayClock* playClock) { threadClock = playClock; }

void startSongTimeAt(int songPosition, const std::string* songName, std::uint64_t micros) {
    startSongTime(songPosition, songName);
    songTime.logicalMicros = micros;
}

PlayClock& songPlayClock() { return songClock(); }

void useStopFlag(const std::atomic<bool>* stopAllThread) { threadStop = stopAllThread; }

bool playStopped() { return threadStop != nullptr && threadStop->load(); }

void setSongStop(const std::atomic<bool>* stop) { songStop = stop; }

bool songStopped() { return songStop != nullptr && songStop->load(); }

void awaitSongStarts() { songClock().awaitStarts(); }

void endSongTime() {
    endStall();
    songTime.songName = nullptr;
    songClock().songEnded(songTime.logicalMicros);
}

void beginPass() {
    ensureStarted();
    songTime.pass = songTime.passesBegun++;
    songTime.order = 0;
}

void waitLogical(std::uint32_t ms) {
    ensureStarted();
    if (songStopped()) return;
    const std::uint32_t fullSlices = ms / kSliceMs;
    const std::uint32_t remainderMs = ms % kSliceMs;
    for (std::uint32_t i = 0; i < fullSlices; ++i) {
        if (playStopped() || songStopped()) return;
        waitSlice(std::uint64_t(kSliceMs) * 1000);
    }
    // Not preceded by a look at the stop flag: a stop ends a rest within one slice plus this.
    waitSlice(std::uint64_t(remainderMs) * 1000);
}

bool startNoteSound(SimpleSound* sound) {
    ensureStarted();
    if (songStopped()) return false;
    PlayClock& playClock = songClock();
    const NoteStart start{songTime.logicalMicros, songTime.songPosition, songTime.pass,
                          songTime.order++};
    const std::uint64_t now = playClock.nowMicros();
    const std::uint64_t lateMicros = now > start.logicalMicros ? now - start.logicalMicros : 0;
    if (!songTime.catchingUp && lateMicros > songTime.lateBoundMicros) {
        songTime.catchingUp = true;
        songTime.stallMicros = lateMicros;
    }
    if (songTime.catchingUp) {
        ++songTime.skippedNotes;
        ++notesSkipped;
        return false;
    }
    return playClock.startNote(sound, start);
}

std::uint64_t logicalTimeMicros() { return songTime.logicalMicros; }

std::uint64_t skippedNotes() { return notesSkipped; }
