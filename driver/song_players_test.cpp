#include "driver/song_players.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "mixer/mixer_settings.h"
#include "patterns/crand.h"
#include "patterns/play_clock.h"
#include "patterns/rest.h"
#include "patterns/song.h"
#include "patterns/song_time.h"
#include "playlist/song_statements.h"
#include "sound/simple_sound.h"
#include "tests/capture_stdout.h"
#include "tests/fake_play_clock.h"
#include "tests/mixer_fixture.h"
#include "tests/recording_pattern.h"
#include "tests/temp_dir.h"
#include "tests/thread_stop_flag.h"
#include "tests/wav_writer.h"
#include "text/source_text.h"

namespace {

struct PassCase {
    unsigned int loops;
    bool stoppedBefore;  // the stop flag is already up when the player starts
    int passes;
    std::string playingLine;
};

TEST(ThreadPlayTest, PlaysTheRootAsOftenAsTheLoopCountSaysBetweenItsTwoLines) {
    const PassCase cases[] = {
        {0, false, 0, "playing 0 time(s) of \"a\""},
        {3, false, 3, "playing 3 time(s) of \"a\""},
        {3, true, 0, "playing 3 time(s) of \"a\""},
        {kEndlessLoops, true, 0, "playing infinite time(s) of \"a\""},
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE("loops " + std::to_string(c.loops) + (c.stoppedBefore ? ", stopped" : ""));
        ThreadStopFlag stop;
        Recording recording;
        std::string name = "a";
        Song song(&name, new RecordingPattern("root", &recording), c.loops);
        stop.stopAllThread = c.stoppedBefore;

        CaptureStdout out;
        EXPECT_EQ(threadPlay(&song), 0);
        EXPECT_EQ(out.text(), c.playingLine + "\na done\n");
        EXPECT_EQ(recording.count("root"), c.passes);
    }
}

TEST(ThreadPlayTest, PassesThatTakeNoTimePauseOnlyInAnEndlessSongAfterALongRunOfThem) {
    struct Case {
        unsigned int loops;
        int passes;  // an endless song is stopped after this many
        int pauses;
    };
    const Case cases[] = {
        {998, 998, 0},             // a finite song runs them back to back
        {kEndlessLoops, 150, 51},  // the first 99 run back to back, from the 100th on each
                                   // lasts one buffer
    };
    for (const Case& c : cases) {
        FakePlayClock clock;
        ThreadStopFlag stop;
        Recording recording;
        std::string name = "a";
        std::string zero = "0";
        Song song(&name, new RecordingPattern("root", &recording), c.loops);
        // Each pass of this song is a rest of 0 ms: it takes no time.
        RecordingPattern* root = static_cast<RecordingPattern*>(song.pattern);
        Rest rest(&zero);
        ASSERT_TRUE(rest.growTree());
        root->onPlay = [&] {
            rest.play();
            if (recording.count("root") == c.passes) stop.stopAllThread = true;
        };

        CaptureStdout out;
        threadPlay(&song);
        EXPECT_EQ(recording.count("root"), c.passes) << c.loops;
        int pauses = 0;
        for (std::uint32_t ms : clock.delays) {
            if (ms == mixerBufferMicros(kDefaultMixerRate) / 1000)
                ++pauses;
            else
                EXPECT_EQ(ms, 0u) << c.loops;
        }
        EXPECT_EQ(pauses, c.pauses) << c.loops;
    }
}

TEST(ThreadPlayTest, NoteStartsCarryTheSongsTimePositionPassAndOrder) {
    FakePlayClock clock;
    Recording recording;
    std::string name = "a";
    std::string tenMs = "10";
    Song song(&name, new RecordingPattern("root", &recording), 2);
    RecordingPattern* root = static_cast<RecordingPattern*>(song.pattern);
    Rest rest(&tenMs);
    ASSERT_TRUE(rest.growTree());
    // A pass: a note, a rest of 10 ms, two notes together.
    root->onPlay = [&] {
        startNoteSound(nullptr);
        rest.play();
        startNoteSound(nullptr);
        startNoteSound(nullptr);
    };
    const std::uint64_t begin = clock.now;

    CaptureStdout out;
    playSong(&song, 3);
    struct Expected {
        std::uint64_t logicalMs;
        std::uint32_t pass;
        std::uint32_t order;
    };
    const Expected expected[] = {{0, 0, 0},  {10, 0, 1}, {10, 0, 2},
                                 {10, 1, 0}, {20, 1, 1}, {20, 1, 2}};
    ASSERT_EQ(clock.starts.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const NoteStart& start = clock.starts[i].note;
        EXPECT_EQ(start.logicalMicros, begin + expected[i].logicalMs * 1000) << i;
        EXPECT_EQ(start.songPosition, 3) << i;
        EXPECT_EQ(start.pass, expected[i].pass) << i;
        EXPECT_EQ(start.order, expected[i].order) << i;
    }
}

TEST(SongPlayersTest, StopDanceEndsAnEndlessPlayerAndJoinsIt) {
    Recording recording;
    std::mutex mutex;
    std::condition_variable played;
    int passes = 0;

    std::string name = "e";
    RecordingPattern* root = new RecordingPattern("root", &recording);
    root->onPlay = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++passes;
        }
        played.notify_all();
        SDL_Delay(1);  // a pass that takes no time would spin
    };
    Song song(&name, root, kEndlessLoops);

    CaptureStdout out;
    std::atomic<bool> stopAllThread{false};
    SongPlayers players(stopAllThread);
    players.letsDance({&song}, 1);
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(played.wait_for(lock, std::chrono::seconds(30), [&] { return passes >= 3; }));
    }
    EXPECT_FALSE(players.allPlayersFinished());
    players.stopDance();
    EXPECT_TRUE(players.allPlayersFinished());
    EXPECT_TRUE(stopAllThread);

    // Joined: the player has written its last line and touches the recording no more.
    EXPECT_EQ(out.text(),
              "playing infinite time(s) of \"e\"\nterminating all threads...\ne done\n");
    EXPECT_GE(recording.count("root"), 3);
}

// A pass recurses through every level of its tree on the player's own thread, whose stack is
// sized for that, not left to the default.
TEST(SongPlayersTest, APlayerPlaysTheDeepestTreeStartUpGrows) {
    const int levels = 998;  // one more and the tree passes kMaxTreeDepth
    std::string playlist = "s=(_main=(";
    for (int i = 0; i < levels; ++i) playlist += "x,(";
    playlist += "x" + std::string(levels, ')') + ");x=0;_param=(1,0,100));";
    std::list<Song*> songs;
    {
        CaptureStdout quiet;
        ASSERT_TRUE(analyzeFileString(&playlist, &songs)) << quiet.text();
    }
    {
        CaptureStdout out;
        std::atomic<bool> stopAllThread{false};
        SongPlayers players(stopAllThread);
        players.letsDance(songs, 1);
        EXPECT_EQ(players.startedPlayerCount(), 1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!players.allPlayersFinished() && std::chrono::steady_clock::now() < deadline) {
            SDL_Delay(1);
        }
        EXPECT_TRUE(players.allPlayersFinished());
        players.stopDance();
        EXPECT_EQ(out.text(), "playing 1 time(s) of \"s\"\ns done\nterminating all threads...\n");
    }
    for (Song* song : songs) delete song;
}

}  // namespace

namespace {

// Plays songs with the scene's seed until every player has finished by itself, then ends the
// dance; their lines are captured.
void runPlayersToTheEnd(const std::list<Song*>& songs, std::uint32_t sceneSeed,
                        PlayClock& clock = livePlayClock()) {
    CaptureStdout out;
    std::atomic<bool> stopAllThread{false};
    SongPlayers players(stopAllThread);
    players.letsDance(songs, sceneSeed, clock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!players.allPlayersFinished() && std::chrono::steady_clock::now() < deadline) {
        SDL_Delay(1);
    }
    EXPECT_TRUE(players.allPlayersFinished());
    players.stopDance();
}

// What every song of a run played, pass by pass: each of its passes is one weighted choice
// among four recorders, so the names are the song's draws in order.
std::vector<std::vector<std::string>> playSeeded(std::uint32_t sceneSeed, int songCount,
                                                 unsigned int passes) {
    std::vector<std::unique_ptr<Recording>> recordings;
    std::vector<std::unique_ptr<RecordingTable>> tables;
    std::list<Song*> songs;
    for (int i = 0; i < songCount; ++i) {
        recordings.push_back(std::make_unique<Recording>());
        tables.push_back(std::make_unique<RecordingTable>(recordings.back().get()));
        for (const char* name : {"A", "B", "C", "D"}) tables.back()->add(name);
        // Grown against its own table, so its names find its own recorders.
        std::string text = "A:B:C:D=1:1:1:1";
        Pattern* root = new Pattern(&text);
        EXPECT_TRUE(growAlone(root, tables.back().get()));
        std::string name = "s" + std::to_string(i + 1);
        songs.push_back(new Song(&name, root, passes));
    }
    runPlayersToTheEnd(songs, sceneSeed);
    for (Song* song : songs) delete song;  // before the recorders they borrow
    std::vector<std::vector<std::string>> played;
    for (const auto& recording : recordings) played.push_back(recording->plays);
    return played;
}

TEST(SongPlayersTest, EverySongDrawsFromItsOwnStreamOfTheScenesSeed) {
    const int songs = 4;
    const unsigned int passes = 40;
    const auto first = playSeeded(7, songs, passes);
    const auto again = playSeeded(7, songs, passes);
    const auto other = playSeeded(8, songs, passes);

    for (int i = 0; i < songs; ++i) {
        SCOPED_TRACE("song " + std::to_string(i + 1));
        ASSERT_EQ(first[i].size(), passes);
        EXPECT_EQ(again[i], first[i]);  // however the players' draws interleaved
        EXPECT_NE(other[i], first[i]);
        for (int j = 0; j < i; ++j) EXPECT_NE(first[j], first[i]) << "song " << j + 1;

        // The n-th song's player seeds its generator with the scene's stream n, and a choice of
        // four equal weights plays the item of the draw.
        seedThreadGenerator(streamSeed(7, static_cast<std::uint32_t>(i + 1)));
        CRand rng;
        std::vector<std::string> expected;
        for (unsigned int pass = 0; pass < passes; ++pass) {
            expected.push_back(std::string(1, "ABCD"[rng.GetRandom(0, 3)]));
        }
        EXPECT_EQ(first[i], expected);
    }
}

// A choice of four recorders, one a pass: its recording is the song's draws in order.
struct ChoiceSong {
    explicit ChoiceSong(const std::string& songName, unsigned int passes) : table(&recording) {
        for (const char* item : {"A", "B", "C", "D"}) table.add(item);
        std::string text = "A:B:C:D=1:1:1:1";
        Pattern* root = new Pattern(&text);
        EXPECT_TRUE(growAlone(root, &table));
        std::string name = songName;
        song = std::make_unique<Song>(&name, root, passes);
    }
    Recording recording;
    RecordingTable table;
    std::unique_ptr<Song> song;
};

// What a reload's numbers did; it finds steered the numbers it is given.
class NumberLog : public SongNumberWatch {
public:
    void songRemoved(int songPosition) override { removed.push_back(songPosition); }
    bool unsteered(int songPosition) override { return steered.count(songPosition) == 0; }
    std::vector<int> removed;
    std::set<int> steered;
};

bool waitTillFinished(const SongPlayers& players) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!players.allPlayersFinished()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        SDL_Delay(1);
    }
    return true;
}

// A song a reload adds takes the number a removed song gave up once its player was joined,
// unless that number is still steered, and draws as the third song to start all the same.
TEST(SongPlayersTest, ANewSongTakesTheNumberOfARemovedOneAndDrawsAsTheNextToStart) {
    constexpr unsigned int kPasses = 30;
    struct Case {
        bool steered;  // the removed song's number
        int number;    // the new song's
    };
    for (const Case c : {Case{false, 0}, Case{true, 2}}) {
        SCOPED_TRACE(c.steered ? "steered" : "unsteered");
        ChoiceSong first("first", kPasses), second("second", kPasses), added("added", kPasses);
        CaptureStdout out;
        std::atomic<bool> stopAllThread{false};
        SongPlayers players(stopAllThread);
        NumberLog numbers;
        if (c.steered) numbers.steered.insert(0);
        players.watchSongNumbers(&numbers);
        players.letsDance({first.song.get(), second.song.get()}, 7);
        ASSERT_TRUE(waitTillFinished(players));

        EXPECT_EQ(players.removePlayer(players.scenePlayers().front()), nullptr);
        EXPECT_EQ(numbers.removed, std::vector<int>{0});
        bool waiting = true;
        EXPECT_EQ(players.collectLetGoSongs(&waiting), std::vector<Song*>{first.song.get()});
        ASSERT_TRUE(players.startLatePlayer(added.song.get(), 7));
        ASSERT_TRUE(waitTillFinished(players));
        const std::vector<PlayerState> songs = players.sceneSongs();
        ASSERT_EQ(songs.size(), 2u);
        EXPECT_EQ(songs[0].name, "second");
        EXPECT_EQ(songs[0].songPosition, 1);
        EXPECT_EQ(songs[1].name, "added");
        EXPECT_EQ(songs[1].songPosition, c.number);
        EXPECT_EQ(songs[1].passes, int(kPasses));
        EXPECT_TRUE(songs[1].ended);
        players.stopDance();

        seedThreadGenerator(streamSeed(7, 3));
        CRand rng;
        std::vector<std::string> expected;
        for (unsigned int pass = 0; pass < kPasses; ++pass) {
            expected.push_back(std::string(1, "ABCD"[rng.GetRandom(0, 3)]));
        }
        EXPECT_EQ(added.recording.plays, expected);
    }
}

}  // namespace

namespace {

// Every note start of a run, logged through the play clock's seam as its sound file's name, per
// song position, in (pass, order) order. Rests pass at once: the clock stands still.
class LoggingClock : public PlayClock {
public:
    std::uint64_t nowMicros() override { return 1000000; }
    void waitUntilMicros(std::uint64_t) override {}
    bool startNote(SimpleSound* sound, const NoteStart& start) override {
        std::lock_guard<std::mutex> lock(mutex);
        startsBySong[start.songPosition].push_back(std::to_string(start.pass) + "." +
                                                   std::to_string(start.order) + " " +
                                                   sound->getFileName());
        return true;
    }

    std::mutex mutex;
    std::map<int, std::vector<std::string>> startsBySong;  // read once the players are joined
};

std::map<int, std::vector<std::string>> noteStartsOfRun(const std::list<Song*>& songs,
                                                        std::uint32_t sceneSeed) {
    LoggingClock clock;
    runPlayersToTheEnd(songs, sceneSeed, clock);
    return clock.startsBySong;
}

class SeededSceneTest : public MixerTest {};

TEST_F(SeededSceneTest, OneSeedStartsTheSameNotesInTheSameOrderForEverySong) {
    TempDir dir;
    std::string playlist;
    const char* songs[] = {"birds", "drops", "bells"};
    for (const char* song : songs) {
        std::string files[3];
        for (int i = 0; i < 3; ++i) {
            files[i] = dir.file(std::string(song) + std::to_string(i) + ".wav");
            writeWav(files[i], sineWave(440 + 110 * i, 20));
        }
        // Choices, a nested choice and random rests, twenty passes.
        playlist += std::string(song) + " = (_main = (c, 10to90, c, (\"" + files[2] +
                    "\" : 0 = 1 : 2)); _param = (20, 0, 100); c = (\"" + files[0] + "\" : \"" +
                    files[1] + "\" : 5to50 = 2 : 1 : 1));\n";
    }
    cleanPlaylistText(&playlist);
    CaptureStdout built;
    std::list<Song*> scene;
    ASSERT_TRUE(analyzeFileString(&playlist, &scene)) << built.text();

    const auto first = noteStartsOfRun(scene, 7);
    const auto again = noteStartsOfRun(scene, 7);
    const auto other = noteStartsOfRun(scene, 8);
    for (Song* song : scene) delete song;

    ASSERT_EQ(first.size(), std::size(songs));
    for (const auto& [position, starts] : first) {
        SCOPED_TRACE(songs[position]);
        EXPECT_GT(starts.size(), 20u);
        EXPECT_EQ(again.at(position), starts);
        EXPECT_NE(other.at(position), starts);
    }
}

}  // namespace
