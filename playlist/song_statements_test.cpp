#include "playlist/song_statements.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "patterns/multi_pattern.h"
#include "patterns/note.h"
#include "patterns/pattern.h"
#include "patterns/probability_pattern.h"
#include "patterns/rest.h"
#include "patterns/song.h"
#include "tests/capture_stdout.h"
#include "tests/mixer_fixture.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"
#include "text/diagnostics.h"
#include "text/source_text.h"

namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh directory with the mixer open, and deletes every song it read.
class SongStatementsTest : public MixerTest {
protected:
    void SetUp() override {
        MixerTest::SetUp();
        if (HasFatalFailure()) return;
        savedDir = fs::current_path();
        fs::current_path(dir.path());
    }

    void TearDown() override {
        deleteSongs();
        if (!savedDir.empty()) fs::current_path(savedDir);
        MixerTest::TearDown();
    }

    // Reads playlist as cleaned text, every "$" standing for a quoted sound file written for this
    // read. The bank caches samples by name for the whole process, so each read gets a name of its
    // own and decodes its own file. Returns what was printed.
    std::string read(const std::string& playlist) {
        deleteSongs();
        static int reads = 0;
        soundFile = "tone" + std::to_string(++reads) + ".wav";
        EXPECT_TRUE(writeWav(dir.file(soundFile), sineWave(440.0, 20)));
        std::string text = withSoundFile(playlist);
        CaptureStdout capture;
        result = analyzeFileString(&text, &songs);
        return capture.text();
    }

    // text with every "$" replaced by the quoted name of the last read's sound file.
    std::string withSoundFile(const std::string& text) const {
        std::string replaced;
        for (char c : text) {
            if (c == '$') {
                replaced += "\"" + soundFile + "\"";
            } else {
                replaced += c;
            }
        }
        return replaced;
    }

    void deleteSongs() {
        for (Song* song : songs) delete song;
        songs.clear();
    }

    TempDir dir;
    fs::path savedDir;
    std::string soundFile;
    std::list<Song*> songs;
    bool result = false;
};

// The sub-pattern record of song named name (the first one), or null.
const Alies* subPattern(const Song* song, const std::string& name) {
    for (const Alies* record : song->lst_alies) {
        if (record->name == name) return record;
    }
    return nullptr;
}

// The note a sub-pattern record's wrapper grew into, or null.
const Note* noteOf(const Alies* record) {
    if (record == nullptr || record->pattern == nullptr) return nullptr;
    return dynamic_cast<const Note*>(record->pattern->getChild());
}

std::vector<std::string> subPatternNames(const Song* song) {
    std::vector<std::string> names;
    for (const Alies* record : song->lst_alies) names.push_back(record->name);
    return names;
}

TEST_F(SongStatementsTest, ReadsTheEveningGardenPlaylist) {
    dir.write("wav/thrush 1.wav", wavBytes(sineWave(2000.0, 30)));
    dir.write("wav/thrush 2.wav", wavBytes(sineWave(2500.0, 30)));
    dir.write("wav/brook.wav", wavBytes(sineWave(300.0, 50)));
    dir.write("playlist.txt",
              "// evening garden\n"
              "birds = (\n"
              "    _main  = (call, pause);\n"
              "    _param = (_infinite, 270, 80);\n"
              "    call   = (\"wav/thrush 1.wav\" : \"wav/thrush 2.wav\" : 300 = 3 : 1 : 1);\n"
              "    pause  = 2000to6000;\n"
              ");\n"
              "brook = (\n"
              "    _main = (water, 4000);\n"
              "    water = \"wav/brook.wav\";\n"
              ");\n");
    std::string text;
    ASSERT_TRUE(loadFile("playlist.txt", &text));
    cleanPlaylistText(&text);
    ASSERT_EQ(text,
              "birds=(_main=(call,pause);_param=(_infinite,270,80);"
              "call=(\"wav/thrush 1.wav\":\"wav/thrush 2.wav\":300=3:1:1);pause=2000to6000;);"
              "brook=(_main=(water,4000);water=\"wav/brook.wav\";);");

    CaptureStdout capture;
    ASSERT_TRUE(analyzeFileString(&text, &songs));
    EXPECT_EQ(capture.text(), "");
    ASSERT_EQ(songs.size(), 2u);
    const Song* birds = songs.front();
    const Song* brook = songs.back();

    EXPECT_EQ(birds->songName, "birds");
    EXPECT_EQ(birds->loops, kEndlessLoops);
    EXPECT_EQ(subPatternNames(birds), (std::vector<std::string>{"call", "pause"}));
    const Alies* call = subPattern(birds, "call");
    const Alies* pause = subPattern(birds, "pause");
    ASSERT_NE(call, nullptr);
    ASSERT_NE(pause, nullptr);

    // The root is a sequence of two references to the sub-patterns.
    ASSERT_NE(birds->pattern, nullptr);
    const auto* sequence = dynamic_cast<const MultiPattern*>(birds->pattern->getChild());
    ASSERT_NE(sequence, nullptr);
    ASSERT_EQ(sequence->getPatterns().size(), 2u);
    const Pattern* first = sequence->getPatterns().front();
    const Pattern* second = sequence->getPatterns().back();
    EXPECT_FALSE(first->getOwnsChild());
    EXPECT_EQ(first->getChild(), call->pattern);
    EXPECT_FALSE(second->getOwnsChild());
    EXPECT_EQ(second->getChild(), pause->pattern);

    const auto* choice = dynamic_cast<const ProbabilityPattern*>(call->pattern->getChild());
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->getWeights(), (std::vector<int>{3, 1, 1}));
    std::vector<const Pattern*> items(choice->getPatterns().begin(), choice->getPatterns().end());
    ASSERT_EQ(items.size(), 3u);
    const char* const thrushFiles[] = {"wav/thrush 1.wav", "wav/thrush 2.wav"};
    for (int i = 0; i < 2; ++i) {
        const auto* note = dynamic_cast<const Note*>(items[i]->getChild());
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->getSound().getFileName(), thrushFiles[i]);
        EXPECT_NE(note->getSound().getChunk(), nullptr);
        EXPECT_EQ(note->getSound().getAngle(), 270);
        EXPECT_EQ(note->getSound().getDistance(), 80);
    }
    const auto* shortRest = dynamic_cast<const Rest*>(items[2]->getChild());
    ASSERT_NE(shortRest, nullptr);
    EXPECT_EQ(shortRest->getMsec(), 300u);

    const auto* wait = dynamic_cast<const RandomRest*>(pause->pattern->getChild());
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->getMinMsec(), 2000);
    EXPECT_EQ(wait->getMaxMsec(), 6000);

    // brook has no "_param" of its own and keeps what birds left.
    EXPECT_EQ(brook->songName, "brook");
    EXPECT_EQ(brook->loops, kEndlessLoops);
    EXPECT_EQ(subPatternNames(brook), (std::vector<std::string>{"water"}));
    const Note* water = noteOf(subPattern(brook, "water"));
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(water->getSound().getFileName(), "wav/brook.wav");
    EXPECT_EQ(water->getSound().getAngle(), 270);
    EXPECT_EQ(water->getSound().getDistance(), 80);
    ASSERT_NE(brook->pattern, nullptr);
    const auto* brookRoot = dynamic_cast<const MultiPattern*>(brook->pattern->getChild());
    ASSERT_NE(brookRoot, nullptr);
    ASSERT_EQ(brookRoot->getPatterns().size(), 2u);
    EXPECT_EQ(brookRoot->getPatterns().front()->getChild(), subPattern(brook, "water")->pattern);
    const auto* brookRest = dynamic_cast<const Rest*>(brookRoot->getPatterns().back()->getChild());
    ASSERT_NE(brookRest, nullptr);
    EXPECT_EQ(brookRest->getMsec(), 4000u);
}

TEST_F(SongStatementsTest, KeepsTheLastRootAndEverySubPatternInOrder) {
    ASSERT_EQ(read("s=(_main=x;_main=(y,x);x=100;y=$;x=200;_Main=7)"), "");
    ASSERT_TRUE(result);
    ASSERT_EQ(songs.size(), 1u);
    const Song* song = songs.front();
    // Keys other than "_main" and "_param", differing in case or not, name sub-patterns.
    EXPECT_EQ(subPatternNames(song), (std::vector<std::string>{"x", "y", "x", "_Main"}));
    for (const Alies* record : song->lst_alies) {
        ASSERT_NE(record->pattern, nullptr);
        EXPECT_NE(record->pattern->getChild(), nullptr) << "not grown: " << record->name;
    }

    // The second root is the one grown; a reference finds the first of two equal names.
    ASSERT_NE(song->pattern, nullptr);
    const auto* root = dynamic_cast<const MultiPattern*>(song->pattern->getChild());
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getPatterns().size(), 2u);
    EXPECT_EQ(root->getPatterns().front()->getChild(), subPattern(song, "y")->pattern);
    const Pattern* firstX = song->lst_alies.front()->pattern;
    EXPECT_EQ(root->getPatterns().back()->getChild(), firstX);
    const auto* firstRest = dynamic_cast<const Rest*>(firstX->getChild());
    ASSERT_NE(firstRest, nullptr);
    EXPECT_EQ(firstRest->getMsec(), 100u);
}

TEST_F(SongStatementsTest, CreateSongBuildsWithoutGrowing) {
    std::string name = "s";
    std::string body = "(_main=x;_param=(3,90,50);x=\"missing.wav\")";
    PlayParameters current;
    CaptureStdout capture;
    Song* song = createSong(&name, &body, &current);
    ASSERT_NE(song, nullptr);
    // Nothing is grown, so the missing file is not even looked for.
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(body, "_main=x;_param=(3,90,50);x=\"missing.wav\"");
    EXPECT_EQ(song->songName, "s");
    ASSERT_NE(song->pattern, nullptr);
    EXPECT_EQ(song->pattern->getName(), "x");
    EXPECT_EQ(song->pattern->getChild(), nullptr);
    EXPECT_EQ(subPatternNames(song), (std::vector<std::string>{"x"}));
    EXPECT_EQ(song->lst_alies.front()->pattern->getName(), "\"missing.wav\"");
    EXPECT_EQ(song->lst_alies.front()->pattern->getChild(), nullptr);
    // The parameters are the caller's; the song's loop count is set only once it has grown.
    EXPECT_EQ(current.loops, 3u);
    EXPECT_EQ(current.angle, 90);
    EXPECT_EQ(current.distance, 50);
    delete song;

    // Without "_main" the song has neither root nor name.
    std::string other = "(x=1)";
    song = createSong(&name, &other, &current);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->pattern, nullptr);
    EXPECT_EQ(song->songName, "");
    delete song;
}

// What one song of a read must look like; angle and distance are those of its sub-pattern "n",
// a note.
struct SongFacts {
    std::string name;
    unsigned int loops;
    short angle;
    unsigned char distance;
};

struct ReadCase {
    const char* playlist;
    bool result;
    std::vector<SongFacts> songs;
    const char* printed;
};

class ReadTableTest : public SongStatementsTest {
protected:
    void check(const ReadCase& c) {
        SCOPED_TRACE(c.playlist);
        std::string printed = read(c.playlist);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(printed, withSoundFile(c.printed));
        ASSERT_EQ(songs.size(), c.songs.size());
        std::list<Song*>::const_iterator song = songs.begin();
        for (const SongFacts& facts : c.songs) {
            EXPECT_EQ((*song)->songName, facts.name);
            EXPECT_EQ((*song)->loops, facts.loops);
            const Note* note = noteOf(subPattern(*song, "n"));
            ASSERT_NE(note, nullptr) << facts.name;
            EXPECT_EQ(note->getSound().getAngle(), facts.angle) << facts.name;
            EXPECT_EQ(note->getSound().getDistance(), facts.distance) << facts.name;
            ++song;
        }
    }
};

TEST_F(ReadTableTest, CarriesThePlayParametersFromSongToSong) {
    const ReadCase cases[] = {
        {"a=(_main=n;n=$)", true, {{"a", 1, 0, 100}}, ""},
        // A later song without "_param" inherits; one with its own leaves the earlier alone.
        {"a=(_main=n;_param=(5,10,20);n=$);b=(_main=n;n=$)",
         true,
         {{"a", 5, 10, 20}, {"b", 5, 10, 20}},
         ""},
        {"a=(_main=n;_param=(5,10,20);n=$);b=(_main=n;_param=(6,30,40);n=$)",
         true,
         {{"a", 5, 10, 20}, {"b", 6, 30, 40}},
         ""},
        // Every "_param" applies in order, wherever it stands in the body.
        {"a=(_main=n;_param=(5,10,20);n=$;_param=(_infinite,30,40))",
         true,
         {{"a", 1000, 30, 40}},
         ""},
        {"a=(_param=5,10,20;_main=n;n=$)", true, {{"a", 5, 10, 20}}, ""},
        // Rejected fields take their defaults, and so do the songs after.
        {"a=(_main=n;_param=(999,10,20);n=$);b=(_main=n;n=$)",
         true,
         {{"a", 1, 10, 20}, {"b", 1, 10, 20}},
         "can't understand as number of times loop \"999\"\nnumber of times loop set to 1\n"
         "parameters set to default\n"},
        {"a=(_main=n;_param=(7,8,9);n=$);b=(_main=n;_param=(3,400,-3);n=$)",
         true,
         {{"a", 7, 8, 9}, {"b", 3, 0, 100}},
         "can't understand as angle \"400\"\ncan't understand as distance -3, must be 0-255.\n"
         "parameters set to default\n"},
        {"a=(_main=n;_param=(7,8,9);n=$);b=(_main=n;_param=(5,10);n=$)",
         true,
         {{"a", 7, 8, 9}, {"b", 7, 8, 9}},
         "too few arguments for param\nplaylist.txt is set to parameter\n"
         "parameters set to default\n"},
        // Different spellings of the same grammar.
        {"s=(_main=n;n=$;);", true, {{"s", 1, 0, 100}}, ""},
        {";s=(_main=n;n=$)", true, {{"s", 1, 0, 100}}, ""},
        {"(s=(_main=n;n=$))", true, {{"s", 1, 0, 100}}, ""},
        {"s=((_main=n);(n=$))", true, {{"s", 1, 0, 100}}, ""},
        {"s=(_main=n;n=$)=junk", true, {{"s", 1, 0, 100}}, ""},
        {"s=(_main=n;n=$);s=(_main=n;n=$)", true, {{"s", 1, 0, 100}, {"s", 1, 0, 100}}, ""},
        {"", true, {}, ""},
    };
    for (const ReadCase& c : cases) check(c);
}

TEST_F(ReadTableTest, ReportsWhatCannotBeReadInTheSystemsWords) {
    const ReadCase cases[] = {
        // Assignments that are not key=value.
        {"s=_main=x",
         false,
         {},
         "Error in combinePattern() : lst_str.size() != 2\n"
         "\tlst_str is : \"_main\"\ncan't create Song s\n"},
        {"s=(_main=x;;x=1)",
         false,
         {},
         "Error in combinePattern() : lst_str.size() != 2\ncan't create Song s\n"},
        {"s=(_main=x;x=1=2)",
         false,
         {},
         "Error in combinePattern() : lst_str.size() != 2\n\tlst_str is : \"x\"\n"
         "\tlst_str is : \"1\"\n\tlst_str is : \"2\"\ncan't create Song s\n"},
        {"s=(_main=x;x)",
         false,
         {},
         "Error in combinePattern() : lst_str.size() != 2\n\tlst_str is : \"x\"\n"
         "can't create Song s\n"},
        // Bodies the splitter refuses.
        {"s=(;)", false, {}, "devideDevide() failed : ; \";\" and \"=\"\ncan't create Song s\n"},
        {"s=(_main=x;x=1;=)",
         false,
         {},
         "devideDevide() failed : _main=x;x=1;= \";\" and \"=\"\ncan't create Song s\n"},
        // Songs that cannot grow.
        {"s=(x=1)", false, {}, "s : growTree error\n"},
        {"solo=(_main=$)", false, {}, "solo : growTree error\n"},
        {"s=(_main=y;x=1)",
         false,
         {},
         "can't understand as Pattern Object \"y\"\ns : growTree error\n"},
        {"s=()",
         false,
         {},
         "Error in combinePattern() : lst_str.size() != 2\n\tlst_str is : \"()\"\n"
         "can't create Song s\n"},
        // Carriage returns stay and become part of the keys after them.
        {"s=(\r_main=x;\rx=1;\r)",
         false,
         {},
         "Error in combinePattern() : lst_str.size() != 2\n\tlst_str is : \"\r\"\n"
         "can't create Song s\n"},
        {"s=(\r_main=x;\rx=1;)",
         false,
         {},
         "can't understand as Pattern Object \"x\"\ns : growTree error\n"},
        // Songs read before a failure stay in the list; nothing after it is read.
        {"a=(_main=n;_param=(4,5,6);n=$);b=(x=1);c=(_main=n;n=$)",
         false,
         {{"a", 4, 5, 6}},
         "b : growTree error\n"},
        // The file level cannot be split: the statements before the fault are still read.
        {";",
         true,
         {},
         "Unable to devide \";\" by \"=\" then by \";\"\n"
         "String must be this form n1:n2:...=x1:x2:...\n"},
        {"a=(_main=n;n=$);=;b=(_main=n;n=$)",
         true,
         {{"a", 1, 0, 100}},
         "Unable to devide \"a=(_main=n;n=$);=;b=(_main=n;n=$)\" by \"=\" then by \";\"\n"
         "String must be this form n1:n2:...=x1:x2:...\n"},
        // Statements without both a name and a body.
        {"a=(_main=n;n=$);;b=(_main=n;n=$)",
         false,
         {{"a", 1, 0, 100}},
         "statement 2 \"\" is not of the form name=(...)\n"},
        {"s", false, {}, "statement 1 \"s\" is not of the form name=(...)\n"},
        {"s=", false, {}, "statement 1 \"s\" is not of the form name=(...)\n"},
        {"s=;t=(_main=n;n=$)", false, {}, "statement 1 \"s\" is not of the form name=(...)\n"},
        {"s(=x)", false, {}, "statement 1 \"s(=x)\" is not of the form name=(...)\n"},
    };
    for (const ReadCase& c : cases) check(c);
}

}  // namespace

namespace {

// Reads cleaned text with a diagnostic log active; the songs are deleted at once.
bool readWithLog(const std::string& text, DiagnosticLog* log, std::list<Song*>* songs) {
    std::string copy = text;
    DiagnosticScope scope(log);
    CaptureStdout capture;
    return analyzeFileString(&copy, songs);
}

TEST_F(SongStatementsTest, NamesAndValuesCarryTheirPlacesWhenANameRepeats) {
    // The same key and value in two songs: a search for the text would find the first one.
    const std::string text = "a=(_main=(x,1);x=(1,2));b=((_main=(x,1));(x=(1,2)));";
    DiagnosticLog log;
    ASSERT_TRUE(readWithLog(text, &log, &songs));
    ASSERT_EQ(songs.size(), 2u);
    const std::size_t second = text.find("b=");
    const Song* b = songs.back();
    ASSERT_EQ(b->lst_alies.size(), 1u);
    EXPECT_EQ(b->lst_alies.front()->place, text.find("x=", second));
    // The root wrapper lost its parentheses when it grew; its text stands where it says.
    EXPECT_EQ(b->pattern->getPlace(), text.find("(x,1)", second) + 1);
    EXPECT_EQ(b->lst_alies.front()->pattern->getPlace(), text.find("(1,2)", second) + 1);
}

TEST_F(SongStatementsTest, CausesAndWarningsArePlacedInTheCleanedText) {
    read("");  // writes the sound file that "$" names
    const std::string text =
        withSoundFile("a=(_main=(x,1);x=$;y=2);b=(_main=(x,pahse);x=1;phase=2);");
    DiagnosticLog log;
    ASSERT_FALSE(readWithLog(text, &log, &songs));
    ASSERT_TRUE(log.hasCause());
    EXPECT_EQ(log.failure().place, text.find("pahse"));
    EXPECT_EQ(log.failure().message,
              "song \"b\": \"pahse\" is not defined in this song; did you mean phase?");
    ASSERT_EQ(log.warnings().size(), 1u);
    EXPECT_EQ(log.warnings()[0].place, text.find("y=2"));
    EXPECT_EQ(log.warnings()[0].message, "song \"a\": sub-pattern \"y\" is never used");
}

TEST_F(SongStatementsTest, WithoutALogNothingIsKeptAndStandardOutputIsTheSame) {
    const std::string text = "b=(_main=(x,pahse);x=1;phase=2);";
    std::list<Song*> withLog;
    DiagnosticLog log;
    std::string copy = text;
    CaptureStdout plain;
    EXPECT_FALSE(analyzeFileString(&copy, &songs));
    const std::string printed = plain.text();
    {
        std::string again = text;
        DiagnosticScope scope(&log);
        CaptureStdout logged;
        EXPECT_FALSE(analyzeFileString(&again, &withLog));
        EXPECT_EQ(logged.text(), printed);
    }
    EXPECT_TRUE(log.hasCause());
}

}  // namespace

namespace {

TEST_F(SongStatementsTest, ASongThatCanNeverSoundIsToldFromOneThatCan) {
    read("");  // writes the sound file that "$" names
    const struct {
        const char* root;  // with n standing for a sub-pattern holding the note
        bool sounds;
    } cases[] = {
        {"(n,100)", true},
        {"(100,200)", false},
        {"(n:100=1:1)", true},
        {"(n:100=0:1)", false},
        {"(100:n=1:0:5)", false},  // the extra weight's share plays nothing, n's is empty
        {"(n:100=0:0)", false},
        {"(100:n=-2:3)", true},  // the running sum dips: n every time
        {"(n:100=-2:3)", false},
        {"(100:200:n=1:1)", false},  // an item without a weight is never picked
        {"((100:n=1:1):200=1:1)", true},
        {"((100:n=1:0):200=1:1)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        deleteSongs();
        const std::string text = withSoundFile(std::string("s=(_main=") + c.root + ";n=$);");
        DiagnosticLog log;
        ASSERT_TRUE(readWithLog(text, &log, &songs));
        bool warned = false;
        for (const Diagnostic& warning : log.warnings()) {
            warned = warned || warning.message.find("can never make a sound") != std::string::npos;
        }
        EXPECT_EQ(warned, !c.sounds);
    }
}

}  // namespace
