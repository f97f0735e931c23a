// The diagnostics of the real program on standard error: the cause of a failed start-up, and the
// warnings about a playlist that starts but cannot do what was meant, each with its place in the
// file, while standard output keeps exactly its fixed lines.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

// A start-up that fails prints this line last before the shutdown lines, whether the playlist
// could not be read or was read and refused. Both tests of a refusal on standard output expect it
// directly in front of shutdownLines(0).
const std::string kFailed = "Quellvar Initialization Failed";

// Takes a by value, so the appended copy can be returned and the caller's list stays as it was.
// That lets calls nest and take brace lists, which is how the tests below build the expected
// output piece by piece in printing order.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A folder with the playlist and a short sound for every quoted name but those in missing; a name
// starting with "bad" gets a file that holds no sound.
void writeScene(const TempDir& dir, const std::string& playlist,
                const std::set<std::string>& missing = {}) {
    dir.write("playlist.txt", playlist);
    // Quotes are paired purely by their order in the text, across line ends and without regard to
    // the playlist's grammar. With the quote left open before drop.wav, the first pair spans from
    // there to the quote that opens "big.wav", and the third quote finds no partner, so the loop
    // breaks and that scene gets no sound file at all.
    std::size_t open = playlist.find('"');
    while (open != std::string::npos) {
        const std::size_t close = playlist.find('"', open + 1);
        if (close == std::string::npos) break;
        const std::string name = playlist.substr(open + 1, close - open - 1);
        // A name holding a comma or a line feed is no file the program would ask for: the first is
        // cut at the comma by the playlist's own rules, the second comes from a mispaired quote.
        // Names in missing are left out so that loading them fails.
        if (!name.empty() && name.find_first_of(",\n") == std::string::npos &&
            missing.count(name) == 0) {
            // rfind with position 0 can match only at the very start, so this is a prefix test. A
            // name quoted twice in one playlist, such as "a.wav" in the all-zero choice, is
            // written twice with the same contents.
            dir.write(name, name.rfind("bad", 0) == 0 ? std::string("no sound")
                                                      : wavBytes(sineWave(660, 100)));
        }
        // The search goes on behind the closing quote; starting at it would take it for the
        // opening quote of the next name.
        open = playlist.find('"', close + 1);
    }
}

// One playlist that must stop the start-up. Only what differs between cases is kept here; the test
// adds the version line, the "initializing..." prefix, the failure lines and the shutdown lines
// around messages.
struct Refused {
    // Shown by SCOPED_TRACE when a check fails, to tell which case of the loop it was.
    const char* what;
    std::string playlist;
    std::vector<std::string> messages;  // standard output after "initializing...", as ever
    // Held without its line end, which the test appends before comparing.
    std::string cause;                  // the one line on standard error
};

TEST(DiagnosticsTest, EveryRefusedPlaylistNamesItsCauseAndPlace) {
    // The columns depend on the exact spacing of each playlist, so changing a blank means counting
    // again. Where a name occurs more than once, the place tells which one was found: in the case
    // of two songs, "x" also stands at 2:14 in song a, where it is defined, but the cause must
    // name 6:17 in song b. With Windows line ends, 3:25 is the carriage return itself, right
    // behind the ";" in column 24.
    const std::vector<Refused> cases = {
        {"a \"(\" in _main left open",
         "harp = (\n    _main = (a, b;\n    a = \"a.wav\";\n    b = 200;\n);\n",
         {"Error in combinePattern() : lst_str.size() != 2",
          "\tlst_str is : \"(_main=(a,b;a=\"a.wav\";b=200;);\"", "can't create Song harp"},
         "playlist.txt:2:13: song \"harp\": \"(\" is never closed"},
        {"the body's \"(\" left open",
         "bell = (\n    _main = (ring, 2000);\n    ring  = \"ring.wav\";\n",
         {"Error in combinePattern() : lst_str.size() != 2",
          "\tlst_str is : \"(_main=(ring,2000);ring=\"ring.wav\";\"", "can't create Song bell"},
         "playlist.txt:1:8: song \"bell\": \"(\" is never closed"},
        {"a \")\" too many",
         "bell = (\n    _main = ring);\n    ring  = \"ring.wav\";\n);\n",
         {"bell : growTree error"},
         "playlist.txt:2:17: song \"bell\": \")\" closes nothing"},
        {"a double quote left open, paired by cleaning with one on a later line",
         "rain = (\n    _main = (drop, 1000);\n    drop  = \"drop.wav;\n    big   = \"big.wav\";\n"
         ");\n",
         {"can't understand as Pattern Object \"\"drop.wav\"", "rain : growTree error"},
         "playlist.txt:3:13: this double quote is never closed on its line"},
        {"an unknown name close to a defined one",
         "bird = (\n    _main  = (phrse, 1000);\n    phrase = \"chirp.wav\";\n);\n",
         {"can't understand as Pattern Object \"phrse\"", "MultiPattern::growTree Error",
          "bird : growTree error"},
         "playlist.txt:2:15: song \"bird\": \"phrse\" is not defined in this song; did you mean "
         "phrase?"},
        {"an unknown name close to none",
         "bird = (\n    _main = (call, pause);\n    call  = \"chirp.wav\";\n);\n",
         {"can't understand as Pattern Object \"pause\"", "MultiPattern::growTree Error",
          "bird : growTree error"},
         "playlist.txt:2:20: song \"bird\": \"pause\" is not defined in this song"},
        {"the same name in two songs: the place is the failing song's",
         "a = (\n    _main = (x, 100);\n    x = \"a.wav\";\n);\nb = (\n    _main = (y, x);\n"
         "    y = \"a.wav\";\n);\n",
         {"can't understand as Pattern Object \"x\"", "MultiPattern::growTree Error",
          "b : growTree error"},
         "playlist.txt:6:17: song \"b\": \"x\" is not defined in this song"},
        {"_main written with a capital",
         "bird = (\n    _Main = (call, 1000);\n    call  = \"chirp.wav\";\n);\n",
         {"bird : growTree error"},
         "playlist.txt:2:5: song \"bird\": key \"_Main\" is taken for a sub-pattern, so the song "
         "has no _main (keys are compared exactly, case included)"},
        {"_param written _params",
         "bird = (\n    _main   = (call, 1000);\n    _params = (_infinite, 90, 40);\n"
         "    call    = \"chirp.wav\";\n);\n",
         {"can't understand as Pattern Object \"_infinite\"", "MultiPattern::growTree Error",
          "bird : growTree error"},
         "playlist.txt:3:5: song \"bird\": key \"_params\" is taken for a sub-pattern, whose "
         "value is no expression; play parameters are written _param"},
        {"Windows line ends",
         "bird = (\r\n    _main = (call, 1000);\r\n    call  = \"chirp.wav\";\r\n);\r\n",
         {"Error in combinePattern() : lst_str.size() != 2", "\tlst_str is : \"\r\"",
          "can't create Song bird"},
         "playlist.txt:3:25: song \"bird\": the file has Windows line ends: a carriage return "
         "before each line feed sticks to what follows it; remove them with sed -i 's/\\r$//' "
         "and the file's name"},
        {"a weight that reads as -1 but is no whole number",
         "bird = (\n    _main = (call, 1000);\n    call  = (\"a.wav\" : 200 = 3 : -1.5);\n);\n",
         {"bird : growTree error"},
         "playlist.txt:3:34: song \"bird\": weight \"-1.5\" is not a whole number; it reads as "
         "-1, which is refused"},
        {"a rest written as a fraction",
         "bird = (\n    _main = (call, 1.5);\n    call  = \"chirp.wav\";\n);\n",
         {"can't understand as Pattern Object \"1.5\"", "MultiPattern::growTree Error",
          "bird : growTree error"},
         "playlist.txt:2:20: song \"bird\": rest \"1.5\" is not a whole number of milliseconds"},
        {"a song without _main",
         "bird = (\n    call = \"chirp.wav\";\n);\n",
         {"bird : growTree error"},
         "playlist.txt:1:1: song \"bird\": it has no _main"},
        {"a song without a sub-pattern",
         "solo = (\n    _main = \"bell.wav\";\n);\n",
         {"solo : growTree error"},
         "playlist.txt:1:1: song \"solo\": it has no sub-pattern; every song needs one besides "
         "its _main, even one nothing uses"},
        {"a missing sound file",
         "bell = (\n    _main = (ring, 2000);\n    ring  = \"wav/bel.wav\";\n);\n",
         {" : Unable to Open Audio File : \"wav/bel.wav\" : System error : No such file or "
          "directory.",
          "Error : Note::sound.load() returns false", "bell : growTree error"},
         "playlist.txt:3:13: song \"bell\": sound file \"wav/bel.wav\" does not exist"},
        {"a sound file that holds no sound",
         "bell = (\n    _main = (ring, 2000);\n    ring  = \"bad.wav\";\n);\n",
         {" : Unable to Open Audio File : \"bad.wav\" : Format not recognised.",
          "Error : Note::sound.load() returns false", "bell : growTree error"},
         "playlist.txt:3:13: song \"bell\": sound file \"bad.wav\" is there but cannot be loaded "
         "as a sound"},
        {"a choice as a whole value without its parentheses",
         "bells = (\n    _main = ring;\n    ring  = \"high.wav\" : \"low.wav\" = 1 : 1;\n);\n",
         {"Error in combinePattern() : lst_str.size() != 2", "\tlst_str is : \"ring\"",
          "\tlst_str is : \"\"high.wav\":\"low.wav\"\"", "\tlst_str is : \"1:1\"",
          "can't create Song bells"},
         "playlist.txt:3:36: song \"bells\": a second \"=\" outside parentheses; a choice "
         "written as a whole value needs them, as in x = (a : b = 1 : 1)"},
        {"a statement without \"=\"",
         "bell = (\n    _main = (ring, 2000);\n    ring  = \"ring.wav\";\n);\nhello;\n",
         {"statement 2 \"hello\" is not of the form name=(...)"},
         "playlist.txt:5:1: statement \"hello\" has no \"=\"; a song is written name = ( ... );"},
        {"a body without its parentheses",
         "bell = _main = \"ring.wav\";\n",
         {"Error in combinePattern() : lst_str.size() != 2", "\tlst_str is : \"_main\"",
          "can't create Song bell"},
         "playlist.txt:1:8: song \"bell\": assignment \"_main\" has no \"=\"; is the song's body "
         "in parentheses?"},
        {"two \";\" in a row",
         "bell = (\n    _main = (ring, 2000);;\n    ring  = \"ring.wav\";\n);\n",
         {"Error in combinePattern() : lst_str.size() != 2", "can't create Song bell"},
         "playlist.txt:2:26: song \"bell\": an empty assignment: two \";\" in a row"},
        {"a comma inside a file name",
         "rain = (\n    _main = (drop, 1000);\n    drop  = \"wav/drop, big.wav\";\n);\n",
         {"can't understand as Pattern Object \"\"wav/drop\"", "MultiPattern::growTree Error",
          "rain : growTree error"},
         "playlist.txt:3:13: song \"rain\": \"\\\"wav/drop\" is no expression: inside a file "
         "name a \",\" \";\" \"=\" \":\" \"(\" or \")\" cuts or unbalances it, as everywhere"},
        {"a sub-pattern that leads back to itself",
         "echo = (\n    _main = echo;\n    echo  = (\"tick.wav\", 500, echo);\n);\n",
         {"sub-pattern \"echo\" refers to itself", "echo : growTree error"},
         "playlist.txt:3:14: song \"echo\": sub-pattern \"echo\" leads back to itself, so it "
         "never ends"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // The same set of missing names serves all cases, since only the missing-file case quotes
        // "wav/bel.wav".
        writeScene(dir, c.playlist, {"wav/bel.wav"});
        ProgramRunner program(dir.path());
        ASSERT_TRUE(program.start({"playlist.txt"}));
        // The input ends at once, so a playlist accepted by mistake does not leave the program
        // waiting for typed words.
        program.closeInput();
        // A refused start ends with 255, where a program that started and was told to quit ends
        // with 0.
        EXPECT_EQ(program.waitForExit(), 255);
        std::vector<std::string> expected = {"Quellvar ver 1.0.1"};
        // The program prints "initializing..." without a line end, so the first message lands on
        // the same line, as in "initializing...bell : growTree error", and the others get lines of
        // their own. Each case therefore needs at least one message; with none, the prefix would
        // be absent from the expected lines.
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            expected.push_back(i == 0 ? "initializing..." + c.messages[i] : c.messages[i]);
        }
        // The order is that of the program: the failed analysis, the failed initialization, then
        // the usual shutdown, which runs even though no song ever played.
        expected =
            concat(concat(expected, {"Analyzing File String Failed", kFailed}), shutdownLines(0));
        EXPECT_EQ(program.lines(), expected) << joinLines(program.lines());
        // Compared as a whole, so a second cause or a warning beside it fails the case too.
        EXPECT_EQ(program.errorOutput(), c.cause + "\n");
    }
}

// A sound is looked for beside the playlist too, so the cause names what was found there.
TEST(DiagnosticsTest, ABrokenSoundBesideThePlaylistIsFoundThere) {
    // Written by hand instead of with writeScene, which would put the playlist and its sound at
    // the top of the folder. Here bad.wav exists only in scene/, so a search that ignored the
    // playlist's own folder would report it as not existing.
    TempDir dir;
    dir.write("scene/playlist.txt",
              "bell = (\n    _main = (ring, 2000);\n    ring  = \"bad.wav\";\n);\n");
    dir.write("scene/bad.wav", "no sound");
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start({"scene/playlist.txt"}));
    program.closeInput();
    EXPECT_EQ(program.waitForExit(), 255);
    // The playlist is named by the path given on the command line, the sound by the name quoted in
    // the playlist, without "scene/" in front.
    EXPECT_EQ(program.errorOutput(),
              "scene/playlist.txt:3:13: song \"bell\": sound file "
              "\"bad.wav\" is there but cannot be loaded as a sound\n");
}

TEST(DiagnosticsTest, AnUnreadablePlaylistIsNamedWithoutAPlace) {
    TempDir dir;
    // The file is there only to make "folder" exist as a folder; nofile.txt is never created.
    dir.write("folder/inside.txt", "x");
    // Path given to the program, then the whole expected error output. Unlike Refused::cause, the
    // text already includes its line end.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"nofile.txt", "nofile.txt: the playlist does not exist\n"},
        {"folder", "folder: the playlist is a folder, not a file\n"},
    };
    for (const auto& [path, cause] : cases) {
        ProgramRunner program(dir.path());
        ASSERT_TRUE(program.start({path}));
        EXPECT_EQ(program.waitForExit(), 255);
        // "Unable to load file" stands where a refused playlist has "Analyzing File String
        // Failed", because there was no text to analyze. The path is repeated just as it was
        // given.
        EXPECT_EQ(program.lines(), concat({"Quellvar ver 1.0.1",
                                           "initializing...Unable to Open file \"" + path + "\"",
                                           "Unable to load file " + path, kFailed},
                                          shutdownLines(0)));
        EXPECT_EQ(program.errorOutput(), cause);
    }
}

// One playlist that must start despite its warnings. Unlike a refused one it may have no messages,
// and that decides whether "done" shares a line with "initializing...".
struct Warned {
    const char* what;
    std::string playlist;
    std::vector<std::string> messages;  // standard output after "initializing...", as ever
    // Without line ends; joinLines makes the text that is compared. An empty list states that the
    // playlist must pass without a warning.
    std::vector<std::string> warnings;  // standard error, in the order of the file
};

// A function, so that the normal start and --check run through the same cases and must give the
// same warnings. A case added here is tested in both ways, so its playlist has to be one the
// program accepts.
std::vector<Warned> warnedCases() {
    // Some cases mark the edge of a rule. "unused" is its song's only sub-pattern and passes
    // silently, while "_Param" stands beside "call" and is reported. "more" is used by "tune", but
    // nothing leads from _main to "tune", so both are reported. In song odd the weights 3 : 0 : 2
    // meet two items: the rest gets 3, "a.wav" gets 0, and the 2 has no item, so no sound can be
    // drawn. In the last case the refused angle 400 does not hide the warning about the distance
    // 255.
    return {
        {"a weight written as a fraction",
         "bird = (\n    _main = (call, 1000);\n    call  = (\"a.wav\" : \"b.wav\" = 0.75 : 1);\n"
         ");\n",
         {},
         {"playlist.txt:3:34: warning: song \"bird\": weight \"0.75\" is not a whole number; "
          "it counts as 0"}},
        {"a choice whose weights are all zero, in a song that plays other notes",
         "bird = (\n    _main = (\"a.wav\", call, 1000);\n    call  = (\"a.wav\" : 200 = 0 : 0);\n"
         ");\n",
         {},
         {"playlist.txt:3:14: warning: song \"bird\": every weight of this choice is 0: it never "
          "plays anything"}},
        {"a \";\" inside a choice",
         "bird = (\n    _main = (call, 1000);\n    call  = (\"a.wav\" : 200 = 1 ; 1);\n);\n",
         {},
         {"playlist.txt:3:32: warning: song \"bird\": \";\" inside a choice cuts nothing; items "
          "and weights are separated by \":\""}},
        {"sub-patterns never used, one of them reached only from the other",
         "bird = (\n    _main = (call, 1000);\n    call  = \"a.wav\";\n    tune  = (call, more);\n"
         "    more  = 200;\n);\n",
         {},
         {"playlist.txt:4:5: warning: song \"bird\": sub-pattern \"tune\" is never used",
          "playlist.txt:5:5: warning: song \"bird\": sub-pattern \"more\" is never used"}},
        {"a song's only sub-pattern, needed by the grammar, is not warned about",
         "bird = (\n    _main = (\"a.wav\", 1000);\n    unused = 1;\n);\n",
         {},
         {}},
        {"_param written _Param with numbers: it plays with the current parameters",
         "bird = (\n    _main  = (call, 1000);\n    _Param = (3, 90, 40);\n    call   = "
         "\"a.wav\";\n"
         ");\n",
         {},
         {"playlist.txt:3:5: warning: song \"bird\": sub-pattern \"_Param\" is never used; did "
          "you mean _param?"}},
        {"a song of rests only",
         "quiet = (\n    _main = (pause, 1000);\n    pause = 500to900;\n);\nbell = (\n"
         "    _main = (ring, 1000);\n    ring  = \"a.wav\";\n);\n",
         {},
         {"playlist.txt:1:1: warning: song \"quiet\": it can never make a sound: no note of it "
          "can ever start"}},
        {"a song whose notes sit behind weights that can never be drawn",
         "odd = (\n    _main = (call, 1000);\n    call  = (200 : \"a.wav\" = 3 : 0 : 2);\n);\n",
         {},
         {"playlist.txt:1:1: warning: song \"odd\": it can never make a sound: no note of it can "
          "ever start"}},
        {"a song that plays 0 times",
         "never = (\n    _main  = (ring, 1000);\n    _param = (0, 0, 100);\n    ring   = "
         "\"a.wav\";\n"
         ");\n",
         {},
         {"playlist.txt:1:1: warning: song \"never\": it can never make a sound: it plays 0 "
          "times"}},
        {"a distance of 255",
         "far = (\n    _main  = (ring, 1000);\n    _param = (_infinite, 90, 255);\n"
         "    ring   = \"a.wav\";\n);\n",
         {},
         {"playlist.txt:3:30: warning: song \"far\": a distance of 255 is silent: the sounds of "
          "this song, and of later songs without a _param, are placed out of hearing; 254 is the "
          "farthest that sounds"}},
        {"warnings beside the fixed messages of a refused field",
         "far = (\n    _main  = (ring, 1000);\n    _param = (3, 400, 255);\n    ring   = "
         "\"a.wav\";\n"
         "    spare  = 1;\n);\n",
         {"can't understand as angle \"400\"", "parameters set to default"},
         {"playlist.txt:3:23: warning: song \"far\": a distance of 255 is silent: the sounds of "
          "this song, and of later songs without a _param, are placed out of hearing; 254 is the "
          "farthest that sounds",
          "playlist.txt:5:5: warning: song \"far\": sub-pattern \"spare\" is never used"}},
    };
}

TEST(DiagnosticsTest, PlaylistsThatStartButMissTheirMeaningAreWarnedAbout) {
    for (const Warned& c : warnedCases()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeScene(dir, c.playlist);
        ProgramRunner program(dir.path());
        ASSERT_TRUE(program.start({"playlist.txt"}));
        // The reminder is the last line of a successful start-up, so once it is there the lines
        // compared with head are complete.
        ASSERT_TRUE(program.waitForLine("type 'q' and enter to exit"))
            << joinLines(program.lines()) << program.errorOutput();
        // Some of these songs play endlessly, such as the one with a distance of 255, so the word
        // is needed to end the program.
        program.write("q\n");
        EXPECT_EQ(program.waitForExit(), 0);
        std::vector<std::string> head = {"Quellvar ver 1.0.1"};
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            head.push_back(i == 0 ? "initializing..." + c.messages[i] : c.messages[i]);
        }
        // With no messages "done" completes the "initializing..." line; after messages it has a
        // line of its own. The refused angle thus gives "initializing...can't understand as angle
        // "400"", "parameters set to default" and "done".
        head.push_back(c.messages.empty() ? "initializing...done" : "done");
        head.push_back("type 'q' and enter to exit");
        const std::vector<std::string> lines = program.lines();
        // Must stop the test when it fails, because the iterator ranges below would otherwise
        // reach outside the vector. Head has at least three lines, which also covers the step back
        // of three from the end.
        ASSERT_GE(lines.size(), head.size());
        // Only the start is compared, since the lines the songs print after it depend on how far
        // they got before the word was read.
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + head.size()), head)
            << joinLines(lines);
        // Only the last three shutdown lines are compared; what the songs and the shutdown print
        // before them is left open here.
        const std::vector<std::string> shutdown = shutdownLines();
        EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
                  std::vector<std::string>(shutdown.end() - 3, shutdown.end()));
        // Checks number, wording and order of the warnings at once, and that nothing else was
        // written to standard error.
        EXPECT_EQ(program.errorOutput(), joinLines(c.warnings));
    }
}

// Runs the shared cases with --check, where warnings leave the exit status at 0, and then one
// refused playlist, which must give 255 and its cause just as a normal start does.
TEST(DiagnosticsTest, CheckPrintsTheSameWarningsAfterItsSummaryAndTheSameCause) {
    for (const Warned& c : warnedCases()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeScene(dir, c.playlist);
        ProgramRunner program(dir.path());
        ASSERT_TRUE(program.start({"--check", "playlist.txt"}));
        // No word is sent in this mode: the program has to print its summary and end by itself.
        program.closeInput();
        EXPECT_EQ(program.waitForExit(), 0);
        const std::vector<std::string> lines = program.lines();
        // Calling back() on an empty vector is undefined, so a run without output has to stop
        // here.
        ASSERT_FALSE(lines.empty());
        // A prefix test, as rfind may match only at position 0. The summary's "endless: " line has
        // to be the last one, so neither the reminder nor shutdown lines may follow it.
        EXPECT_EQ(lines.back().rfind("endless: ", 0), 0u) << joinLines(lines);
        EXPECT_EQ(program.errorOutput(), joinLines(c.warnings));
    }
    TempDir dir;
    // The misspelt name of the refused cases again, with the same spacing and so the same place,
    // 2:15: "phrse" follows the "(" in column 14.
    writeScene(dir, "bird = (\n    _main  = (phrse, 1000);\n    phrase = \"a.wav\";\n);\n");
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start({"--check", "playlist.txt"}));
    program.closeInput();
    EXPECT_EQ(program.waitForExit(), 255);
    // Word for word the cause that a start without --check gives for this mistake, suggestion
    // included.
    EXPECT_EQ(program.errorOutput(),
              "playlist.txt:2:15: song \"bird\": \"phrse\" is not defined in this song; did you "
              "mean phrase?\n");
}

}  // namespace
