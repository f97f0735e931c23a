#include "patterns/song_time.h"

#include "patterns/play_clock.h"
#include "patterns/stop_flag.h"

namespace {

constexpr std::uint32_t kSliceMs = 500;
// Falling further behind than this means the machine stalled; catching up would play the missed
// rests as a burst of notes, so the song picks up its beat from now instead.
constexpr std::uint64_t kMaxLagMicros = 1000 * 1000;

// What a player knows of its song's time; one per thread.
struct SongTime {
    bool started = false;
    std::uint64_t logicalMicros = 0;
    int songPosition = 0;
    std::uint32_t passesBegun = 0;
    std::uint32_t pass = 0;
    std::uint32_t order = 0;  // of the next note within the pass
};

thread_local SongTime songTime;

void ensureStarted() {
    if (!songTime.started) startSongTime(0, nullptr);
}

// Advances the logical time by one slice and waits until it.
void waitSlice(std::uint64_t sliceMicros) {
    const PlayClock& clock = playClock();
    const std::uint64_t now = clock.nowMicros();
    if (now > songTime.logicalMicros + kMaxLagMicros) songTime.logicalMicros = now;
    songTime.logicalMicros += sliceMicros;
    clock.waitUntilMicros(songTime.logicalMicros);
}

}  // namespace

void startSongTime(int songPosition, const std::string*) {
    songTime = SongTime();
    songTime.started = true;
    songTime.logicalMicros = playClock().nowMicros();
    songTime.songPosition = songPosition;
}

void endSongTime() {}

void beginPass() {
    ensureStarted();
    songTime.pass = songTime.passesBegun++;
    songTime.order = 0;
}

void waitLogical(std::uint32_t ms) {
    ensureStarted();
    const std::uint32_t fullSlices = ms / kSliceMs;
    const std::uint32_t remainderMs = ms % kSliceMs;
    for (std::uint32_t i = 0; i < fullSlices; ++i) {
        if (stopAllThread) return;
        waitSlice(std::uint64_t(kSliceMs) * 1000);
    }
    // Not preceded by a look at the stop flag: a stop ends a rest within one slice plus this.
    waitSlice(std::uint64_t(remainderMs) * 1000);
}

bool startNoteSound(SimpleSound* sound) {
    ensureStarted();
    const NoteStart start{songTime.logicalMicros, songTime.songPosition, songTime.pass,
                          songTime.order++};
    return playClock().startNote(sound, start);
}

std::uint64_t logicalTimeMicros() { return songTime.logicalMicros; }
