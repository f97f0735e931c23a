// Notes queued for the mixer's thread land on their frame, measured on the mixer's own output,
// captured after the mix.
#include "mixer/scheduled_starts.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mixer/mixer_clock.h"
#include "mixer/mixer_engine.h"
#include "mixer/mixer_settings.h"
#include "mixer/monotonic_time.h"
#include "mixer/note_voices.h"
#include "mixer/scene_events.h"
#include "mixer/scene_names.h"
#include "tests/audio_analysis.h"
#include "tests/capture_stdout.h"

namespace {

// A click: frames of a constant level on both sides, with a chunk over them.
constexpr int kClickFrames = 40;
constexpr std::int16_t kLevel = 12000;
struct Click {
    std::vector<std::int16_t> samples;
    Mix_Chunk* chunk;

    explicit Click(int frames = kClickFrames, std::int16_t level = kLevel)
        : samples(std::size_t(frames) * 2, level) {
        chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(samples.data()), Uint32(frames) * 4);
    }
    ~Click() {
        SDL_LockAudio();
        mixerVoices().halt(chunk);
        SDL_UnlockAudio();
        Mix_FreeChunk(chunk);
    }
};

bool openMixerAt(int rate) {
    if (SDL_Init(SDL_INIT_AUDIO) == -1) return false;
    if (Mix_OpenAudio(rate, kMixerFormat, mixerOutputChannels(), kMixerBufferFrames) == -1) {
        SDL_Quit();
        return false;
    }
    Mix_AllocateChannels(kMixerChannels);
    return startMixerEngine();
}

void closeMixerNow() {
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    SDL_Quit();
}

struct Planned {
    std::int64_t frame;
    bool onTheRight;  // angle 90; else angle 0, on both sides
};

TEST(MixerClockTest, NotesStartOnTheirFrameOnBothSidesAndAt90DegreesOnTheRightOnly) {
    for (int rate : {22050, 44100, 48000, 11025}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        ASSERT_TRUE(openMixerAt(rate)) << SDL_GetError();
        {
            Click click;
            ASSERT_TRUE(waitForStreamFrame(4 * kMixerBufferFrames));  // past the device's burst
            MixCapture capture(rate);
            // A click every 100 ms, and a second one at 90 degrees 5 ms after it, from a start
            // that falls on no buffer's edge, all queued at once up to 1.3 s ahead: the mixer's
            // thread makes each start in the buffer that holds its frame.
            const std::int64_t origin = mixerClock().mixedFrames() + 8 * kMixerBufferFrames + 777;
            std::vector<Planned> planned;
            for (std::uint64_t beat = 0; beat < 12; ++beat) {
                const std::int64_t frame = origin + framesInMillis(beat * 100, rate);
                planned.push_back(Planned{frame, false});
                planned.push_back(Planned{frame + framesInMillis(5, rate), true});
            }
            const std::string name = "click";
            const std::int64_t lateBefore = lateStarts();
            for (std::size_t i = 0; i < planned.size(); ++i) {
                scheduleChunk(*click.chunk, planned[i].frame, planned[i].onTheRight ? 90 : 0, 0,
                              &name, sceneName(name), StartOrder{0, 0, std::uint32_t(i)});
            }
            ASSERT_TRUE(waitForStreamFrame(planned.back().frame + 2 * kMixerBufferFrames));
            capture.stop();

            EXPECT_EQ(scheduledStarts(), 0);
            EXPECT_EQ(lateStarts(), lateBefore);
            for (std::size_t i = 0; i < planned.size(); ++i) {
                const Planned& note = planned[i];
                // From the frame before the note to the end of its click, alone in its window.
                ASSERT_GT(note.frame, capture.firstFrame());
                EXPECT_EQ(capture.nextSound(note.frame - 1), note.frame) << "note " << i;
                int leftSounding = 0, rightSounding = 0;
                for (std::int64_t f = note.frame; f < note.frame + kClickFrames; ++f) {
                    if (capture.at(f, 0) != 0) ++leftSounding;
                    if (capture.at(f, 1) != 0) ++rightSounding;
                }
                EXPECT_EQ(rightSounding, kClickFrames) << "note " << i;
                EXPECT_EQ(leftSounding, note.onTheRight ? 0 : kClickFrames) << "note " << i;
                if (!note.onTheRight) {
                    EXPECT_EQ(capture.at(note.frame, 0), kLevel) << "note " << i;
                }
            }
        }
        closeMixerNow();
    }
}

TEST(MixerClockTest, TheClockFollowsTheMixedFramesAndNextBufferStartsUnshifted) {
    ASSERT_TRUE(openMixerAt(kDefaultMixerRate)) << SDL_GetError();
    {
        Click click;
        ASSERT_TRUE(waitForStreamFrame(20 * kMixerBufferFrames));
        const StreamClock& clock = mixerClock();
        EXPECT_EQ(clock.rate(), kDefaultMixerRate);
        EXPECT_EQ(clock.mixedFrames() % kMixerBufferFrames, 0);
        // The stream reaches a frame a buffer ahead within a few buffers from now.
        const std::int64_t ahead = clock.mixedFrames() + kMixerBufferFrames;
        const std::int64_t wait = clock.microsAtFrame(ahead) - monotonicMicros();
        EXPECT_GT(wait, -100000);
        EXPECT_LT(wait, 200000);
        // Without a frame, the click begins on the next buffer's first frame: nothing late.
        const std::int64_t lateBefore = lateStarts();
        SDL_LockAudio();  // held, so the click cannot end before it is looked at
        const std::int64_t next = mixerClock().mixedFrames();
        const ChunkStart start = startChunk(*click.chunk, kNextBuffer, 0, 0);
        const bool plays = mixerVoices().plays(click.chunk);
        SDL_UnlockAudio();
        ASSERT_NE(start.channel, -1);
        EXPECT_TRUE(plays);
        EXPECT_EQ(start.firstFrame, next);
        EXPECT_EQ(start.frames, kClickFrames);
        EXPECT_EQ(lateStarts(), lateBefore);
    }
    closeMixerNow();
}

TEST(MixerClockTest, StartsOnOneFrameGoInTheirOrderAndARefusedOnePrintsLaterOffTheMixer) {
    ASSERT_TRUE(openMixerAt(kDefaultMixerRate)) << SDL_GetError();
    {
        Click click;
        ASSERT_TRUE(waitForStreamFrame(4 * kMixerBufferFrames));
        Mix_AllocateChannels(1);
        MixCapture capture;
        // Two starts on one frame, queued against their order: the first in order takes the only
        // channel, and the mixer refuses the other with its own words, printed off its thread.
        const std::string first = "first.wav", second = "second.wav";
        const std::int64_t buffer = mixerClock().mixedFrames() + 8 * kMixerBufferFrames;
        CaptureStdout output;
        scheduleChunk(*click.chunk, buffer + 100, 0, 0, &second, sceneName(second),
                      StartOrder{1, 0, 0});
        scheduleChunk(*click.chunk, buffer + 100, 0, 0, &first, sceneName(first),
                      StartOrder{0, 3, 7});
        ASSERT_TRUE(waitForStreamFrame(buffer + 2 * kMixerBufferFrames));
        capture.stop();
        EXPECT_EQ(capture.nextSound(capture.firstFrame()), buffer + 100);
        EXPECT_EQ(output.text(), "");
        readSceneEvents();
        const std::string text = output.text();
        EXPECT_EQ(text.rfind("second.wav : Unable to play channel : ", 0), 0u) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        Mix_AllocateChannels(kMixerChannels);
    }
    closeMixerNow();
}

// One note of a case: where it begins after the case's origin, how long it sounds, its song.
struct NoteAt {
    std::int64_t offset;
    int frames;
    int song;
};

struct RingingCase {
    const char* what;
    std::vector<NoteAt> notes;
    std::vector<std::size_t> refused;  // the notes refused, in the order they are decided
};

// n notes of frames each, all at offset, the first of them of song firstSong and on.
std::vector<NoteAt> together(int n, std::int64_t offset, int frames, int firstSong) {
    std::vector<NoteAt> notes;
    for (int i = 0; i < n; ++i) notes.push_back(NoteAt{offset, frames, firstSong + i});
    return notes;
}

std::vector<NoteAt> plus(std::vector<NoteAt> notes, const std::vector<NoteAt>& more) {
    notes.insert(notes.end(), more.begin(), more.end());
    return notes;
}

// The cases at rate: ticks end before the next millisecond, long notes outlast a buffer.
constexpr int kLong = 3000, kShorter = 1000;
std::vector<RingingCase> ringingCases(int rate, int tickFrames) {
    std::vector<NoteAt> ticks;
    for (int i = 0; i < 40; ++i)
        ticks.push_back(NoteAt{framesInMillis(std::uint64_t(i), rate), tickFrames, 0});
    // Sixteen songs in unison, a tick every millisecond over three buffers: hundreds of starts in
    // each buffer, never more than sixteen ringing.
    std::vector<NoteAt> unison;
    const int millis = 3 * kMixerBufferFrames * 1000 / rate;
    for (int i = 0; i < millis; ++i)
        unison = plus(unison, together(16, framesInMillis(std::uint64_t(i), rate), tickFrames, 0));
    // Sixteen long notes, the first of them ending kShorter frames in, then a seventeenth.
    const std::vector<NoteAt> sixteen = plus({NoteAt{0, kShorter, 0}}, together(15, 0, kLong, 1));
    return {
        {"40 ticks 1 ms apart", ticks, {}},
        {"16 songs of ticks 1 ms apart in unison", unison, {}},
        {"17 long notes together", together(17, 0, kLong, 0), {16}},
        {"a 17th on the frame after the first one's last",
         plus(sixteen, {NoteAt{kShorter, kLong, 16}}),
         {}},
        {"a 17th on the first one's last frame",
         plus(sixteen, {NoteAt{kShorter - 1, kLong, 16}}),
         {16}},
        // The frames decide before the songs: song 0's note begins last and finds sixteen.
        {"a later song's note that begins first",
         plus(together(15, 0, kLong, 1), {NoteAt{100, kLong, 16}, NoteAt{200, kLong, 0}}),
         {16}},
    };
}

TEST(MixerClockTest, ANoteIsRefusedExactlyWhenSixteenRingOnItsFirstFrame) {
    constexpr std::int16_t kNoteLevel = 1000;  // seventeen of them still sum without clipping
    for (int rate : {kDefaultMixerRate, kMinMixerRate}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        const int tickFrames = int(framesInMillis(1, rate)) - 2;
        ASSERT_TRUE(openMixerAt(rate)) << SDL_GetError();
        {
            Click tick(tickFrames, kNoteLevel), longer(kLong, kNoteLevel),
                shorter(kShorter, kNoteLevel);
            ASSERT_TRUE(waitForStreamFrame(4 * kMixerBufferFrames));
            for (const RingingCase& c : ringingCases(rate, tickFrames)) {
                SCOPED_TRACE(c.what);
                std::vector<std::string> names;
                for (std::size_t i = 0; i < c.notes.size(); ++i)
                    names.push_back("note" + std::to_string(i) + ".wav");
                MixCapture capture(rate);
                CaptureStdout output;
                // On no buffer's edge; queued last note first, so that only the mixer's order
                // counts.
                const std::int64_t origin =
                    mixerClock().mixedFrames() + 8 * kMixerBufferFrames + 77;
                std::int64_t end = origin;
                for (std::size_t i = c.notes.size(); i-- > 0;) {
                    const NoteAt& note = c.notes[i];
                    const Click& click = note.frames == kLong      ? longer
                                         : note.frames == kShorter ? shorter
                                                                   : tick;
                    scheduleChunk(*click.chunk, origin + note.offset, 0, 0, &names[i],
                                  sceneName(names[i]), StartOrder{note.song, 0, std::uint32_t(i)});
                    end = std::max(end, origin + note.offset + note.frames);
                }
                ASSERT_TRUE(waitForStreamFrame(end + 2 * kMixerBufferFrames));
                capture.stop();
                readSceneEvents();

                std::string refusals;
                for (std::size_t i : c.refused)
                    refusals +=
                        names[i] + " : Unable to play channel : No free channels available\n";
                EXPECT_EQ(output.text(), refusals);
                // Frame by frame, the mix is the sum of the notes that played.
                ASSERT_LT(capture.firstFrame(), origin);
                int wrong = 0;
                for (std::int64_t f = origin - 1; f < end + 1; ++f) {
                    int ringing = 0;
                    for (std::size_t i = 0; i < c.notes.size(); ++i) {
                        const std::int64_t begins = origin + c.notes[i].offset;
                        const bool played =
                            std::find(c.refused.begin(), c.refused.end(), i) == c.refused.end();
                        if (played && f >= begins && f < begins + c.notes[i].frames) ++ringing;
                    }
                    for (int side : {0, 1}) {
                        if (capture.at(f, side) == ringing * kNoteLevel || ++wrong > 3) continue;
                        ADD_FAILURE() << "frame " << f - origin << " side " << side << ": "
                                      << capture.at(f, side) << ", not " << ringing << " notes";
                    }
                }
                EXPECT_EQ(wrong, 0);
            }
        }
        closeMixerNow();
    }
}

}  // namespace
