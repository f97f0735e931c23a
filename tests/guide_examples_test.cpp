// The user's guide cannot drift from the program: every example playlist in docs/guide.md is run
// and must behave as the guide says, the manual page must show the same examples, and the tutorial
// scene must play as built.
//
// In docs/guide.md an example playlist stands in a fenced block marked playlist, or playlist-error
// when it shows messages; then the next fenced block, marked messages, holds the lines printed
// at start-up after "initializing...". A last line "Quellvar Initialization Failed" means that
// start-up fails; other messages are warnings, after which the songs play. A block marked
// diagnostics after either holds every line printed on standard error; without one, nothing is.
// The manual page marks the same texts with a comment line (.\" playlist, .\" playlist-error,
// .\" messages or .\" diagnostics) right before their .EX/.EE block.
//
// A fenced block marked command holds one command line, "quellvar" and its arguments, run in a
// folder holding the example playlist last shown before it (as playlist.txt, with its sounds),
// or in an empty folder when none was; the next block, marked output, holds exactly what it
// prints on standard output. Its exit status is 255 when that ends with "Quellvar
// Initialization Failed", else 0, and it prints on standard error what a diagnostics block after
// the output holds, or nothing.
//
// The songs of an example are the statements whose first line starts at the left margin.
// Every quoted name in an example gets a short WAV file, except a file the expected messages
// report as unopenable: that example is about the missing file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

struct Example {
    std::string kind;  // "playlist", "playlist-error", "messages" or "diagnostics"
    std::string text;  // the block's lines, each ended by a line feed
};

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isExampleKind(const std::string& kind) {
    return kind == "playlist" || kind == "playlist-error" || kind == "messages" ||
           kind == "diagnostics" || kind == "command" || kind == "output";
}

// The fenced blocks of the example kinds, in the order they stand.
std::vector<Example> markdownExamples(const std::string& markdown) {
    std::vector<Example> examples;
    const std::vector<std::string> lines = splitLines(markdown);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!startsWith(lines[i], "```")) continue;
        const std::string kind = lines[i].substr(3);
        Example example{kind, ""};
        for (++i; i < lines.size() && !startsWith(lines[i], "```"); ++i) {
            example.text += lines[i] + "\n";
        }
        if (isExampleKind(kind)) examples.push_back(example);
    }
    return examples;
}

// The text a roff line of an .EX block shows. Only the escapes the page uses are known; any
// other one fails the test rather than be compared as written.
std::string unescapeRoff(const std::string& line) {
    std::string shown;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            shown.push_back(line[i]);
            continue;
        }
        const std::string rest = line.substr(i + 1);
        if (startsWith(rest, "-")) {
            shown += "-";
            i += 1;
        } else if (startsWith(rest, "e")) {
            shown += "\\";
            i += 1;
        } else if (startsWith(rest, "&")) {
            i += 1;
        } else if (startsWith(rest, "(dq")) {
            shown += "\"";
            i += 3;
        } else if (startsWith(rest, "(aq")) {
            shown += "'";
            i += 3;
        } else {
            ADD_FAILURE() << "unknown roff escape in example line: " << line;
            shown.push_back(line[i]);
        }
    }
    return shown;
}

// The .EX blocks announced by a comment naming an example kind, in the order they stand.
std::vector<Example> manPageExamples(const std::string& roff) {
    std::vector<Example> examples;
    const std::vector<std::string> lines = splitLines(roff);
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (!startsWith(lines[i], ".\\\" ")) continue;
        const std::string kind = lines[i].substr(4);
        if (!isExampleKind(kind)) continue;
        EXPECT_EQ(lines[i + 1], ".EX")
            << "the " << kind << " comment at line " << i + 1 << " is not followed by .EX";
        Example example{kind, ""};
        for (i += 2; i < lines.size() && lines[i] != ".EE"; ++i) {
            example.text += unescapeRoff(lines[i]) + "\n";
        }
        examples.push_back(example);
    }
    return examples;
}

struct Case {
    std::string playlist;
    std::vector<std::string> messages;     // printed after "initializing..."; empty when none
    std::vector<std::string> diagnostics;  // printed on standard error; empty when none
};

// Pairs every playlist-error block with the messages block after it, and either kind of
// playlist with the diagnostics block after it.
std::vector<Case> guideCases(const std::vector<Example>& examples) {
    std::vector<Case> cases;
    for (size_t i = 0; i < examples.size(); ++i) {
        const Example& example = examples[i];
        if (example.kind == "command" || example.kind == "output") continue;  // commandCases
        if (example.kind == "diagnostics" && i > 0 && examples[i - 1].kind == "output") continue;
        if (example.kind == "messages" || example.kind == "diagnostics") {
            ADD_FAILURE() << "a " << example.kind << " block without its playlist block:\n"
                          << example.text;
            continue;
        }
        Case c{example.text, {}, {}};
        if (example.kind == "playlist-error") {
            if (i + 1 == examples.size() || examples[i + 1].kind != "messages") {
                ADD_FAILURE() << "a playlist-error block without its messages:\n" << example.text;
                continue;
            }
            ++i;
            c.messages = splitLines(examples[i].text);
            EXPECT_FALSE(c.messages.empty()) << "empty messages after\n" << example.text;
        }
        if (i + 1 < examples.size() && examples[i + 1].kind == "diagnostics") {
            ++i;
            c.diagnostics = splitLines(examples[i].text);
            EXPECT_FALSE(c.diagnostics.empty()) << "empty diagnostics after\n" << example.text;
        }
        cases.push_back(c);
    }
    return cases;
}

struct CommandCase {
    std::string playlist;  // the example playlist shown last before the command; may be empty
    std::vector<std::string> args;
    std::string output;
    std::string diagnostics;  // all of standard error
};

// Pairs every command block with the output block after it.
std::vector<CommandCase> commandCases(const std::vector<Example>& examples) {
    std::vector<CommandCase> cases;
    std::string playlist;
    for (size_t i = 0; i < examples.size(); ++i) {
        const Example& example = examples[i];
        if (example.kind == "playlist" || example.kind == "playlist-error") playlist = example.text;
        if (example.kind == "output") {
            ADD_FAILURE() << "an output block without its command:\n" << example.text;
        }
        if (example.kind != "command") continue;
        if (i + 1 == examples.size() || examples[i + 1].kind != "output") {
            ADD_FAILURE() << "a command block without its output:\n" << example.text;
            continue;
        }
        std::istringstream words(example.text);
        std::vector<std::string> args;
        for (std::string word; words >> word;) args.push_back(word);
        if (args.empty() || args[0] != "quellvar") {
            ADD_FAILURE() << "a command that does not run quellvar:\n" << example.text;
            continue;
        }
        args.erase(args.begin());
        ++i;
        cases.push_back({playlist, args, examples[i].text, ""});
        if (i + 1 < examples.size() && examples[i + 1].kind == "diagnostics") {
            ++i;
            cases.back().diagnostics = examples[i].text;
        }
    }
    return cases;
}

// The song names: what stands before the first "=" of each line that starts at the left
// margin, blanks and parentheses aside. Comment lines and closing lines start no song.
std::vector<std::string> songNames(const std::string& playlist) {
    std::vector<std::string> names;
    for (const std::string& line : splitLines(playlist)) {
        if (line.empty() || line[0] == ' ' || line[0] == ')' || startsWith(line, "//")) continue;
        std::string name;
        for (char c : line.substr(0, line.find('='))) {
            if (c != ' ' && c != '(') name.push_back(c);
        }
        names.push_back(name);
    }
    return names;
}

// The texts between pairs of double quotes.
std::set<std::string> quotedNames(const std::string& playlist) {
    std::set<std::string> names;
    size_t open = playlist.find('"');
    while (open != std::string::npos) {
        const size_t close = playlist.find('"', open + 1);
        if (close == std::string::npos) break;
        names.insert(playlist.substr(open + 1, close - open - 1));
        open = playlist.find('"', close + 1);
    }
    return names;
}

// The files the messages say cannot be opened.
std::set<std::string> unopenableFiles(const std::vector<std::string>& messages) {
    const std::string marker = " : Unable to Open Audio File : \"";
    std::set<std::string> files;
    for (const std::string& line : messages) {
        const size_t at = line.find(marker);
        if (at == std::string::npos) continue;
        const size_t begin = at + marker.size();
        files.insert(line.substr(begin, line.find('"', begin) - begin));
    }
    return files;
}

bool isPlayingLine(const std::string& line, const std::string& name) {
    return startsWith(line, "playing ") && endsWith(line, " time(s) of \"" + name + "\"");
}

int countIf(const std::vector<std::string>& lines,
            bool (*match)(const std::string&, const std::string&), const std::string& name) {
    int count = 0;
    for (const std::string& line : lines) count += match(line, name) ? 1 : 0;
    return count;
}

bool isDoneLine(const std::string& line, const std::string& name) { return line == name + " done"; }

// Waits, within the runner's bound for a line, until every song has printed its playing line.
bool waitForPlayingLines(ProgramRunner* program, const std::vector<std::string>& names) {
    const auto deadline = std::chrono::steady_clock::now() + kLineBound;
    auto allPlaying = [&] {
        const std::vector<std::string> lines = program->lines();
        for (const std::string& name : names) {
            if (countIf(lines, isPlayingLine, name) == 0) return false;
        }
        return true;
    };
    while (!allPlaying()) {
        if (!program->running()) {
            // Ended: once its output is all read, the lines are final.
            program->waitForExit();
            return allPlaying();
        }
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Runs playlist in folder and checks the start-up messages, then either the failed start-up's
// shutdown or that every song started and the program shut down in order after q; and that
// standard error held exactly the diagnostics.
void checkRun(const std::string& folder, const std::string& playlist,
              const std::vector<std::string>& messages,
              const std::vector<std::string>& diagnostics) {
    ProgramRunner program(folder);
    ASSERT_TRUE(program.start({"playlist.txt"}));

    std::vector<std::string> head = {"Quellvar ver 1.0.1"};
    for (size_t i = 0; i < messages.size(); ++i) {
        head.push_back(i == 0 ? "initializing..." + messages[i] : messages[i]);
    }
    const bool fails = !messages.empty() && messages.back() == "Quellvar Initialization Failed";
    if (fails) {
        EXPECT_EQ(program.waitForExit(), 255) << program.errorOutput();
        for (const std::string& line : shutdownLines(0)) head.push_back(line);
        EXPECT_EQ(program.lines(), head) << joinLines(program.lines());
        EXPECT_EQ(program.errorOutput(), joinLines(diagnostics));
        return;
    }
    head.push_back(messages.empty() ? "initializing...done" : "done");
    head.push_back("type 'q' and enter to exit");

    const std::vector<std::string> names = songNames(playlist);
    ASSERT_FALSE(names.empty()) << "no song found in\n" << playlist;
    ASSERT_TRUE(waitForPlayingLines(&program, names)) << joinLines(program.lines());
    program.write("q\n");
    EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
    EXPECT_EQ(program.errorOutput(), joinLines(diagnostics));

    const std::vector<std::string> lines = program.lines();
    const std::string all = joinLines(lines);
    ASSERT_GT(lines.size(), head.size() + 4) << all;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + head.size()), head) << all;
    // Each song starts and ends once (two songs may share a name); nothing else is printed but
    // the shutdown.
    for (const std::string& name : std::set<std::string>(names.begin(), names.end())) {
        const int statements = static_cast<int>(std::count(names.begin(), names.end(), name));
        EXPECT_EQ(countIf(lines, isPlayingLine, name), statements) << name << "\n" << all;
        EXPECT_EQ(countIf(lines, isDoneLine, name), statements) << name << "\n" << all;
    }
    EXPECT_EQ(lines.size(), head.size() + 2 * names.size() + 5) << all;
    const int terminating = lineIndex(lines, "terminating all threads...");
    ASSERT_GE(terminating, 0) << all;
    // The shutdown lines come in order, the players' last lines between the first two.
    const std::vector<std::string> shutdown = shutdownLines(0);
    EXPECT_TRUE(startsWith(lines[lines.size() - 4], "halting ") &&
                endsWith(lines[lines.size() - 4], " channels...done."))
        << all;
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              std::vector<std::string>(shutdown.end() - 3, shutdown.end()))
        << all;
    for (size_t i = static_cast<size_t>(terminating) + 1; i < lines.size() - 4; ++i) {
        EXPECT_TRUE(endsWith(lines[i], " done")) << "after the stop: " << lines[i] << "\n" << all;
    }
}

const std::string kReadme = std::string(QUELLVAR_SOURCE_DIR) + "/docs/guide.md";
const std::string kManPage = std::string(QUELLVAR_SOURCE_DIR) + "/driver/quellvar.1";

TEST(GuideExamplesTest, EveryReadmePlaylistBehavesAsTheGuideSays) {
    const std::vector<Case> cases = guideCases(markdownExamples(fileBytes(kReadme)));
    ASSERT_FALSE(cases.empty()) << "no example playlist found in " << kReadme;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playlist);
        TempDir dir;
        dir.write("playlist.txt", c.playlist);
        const std::set<std::string> missing = unopenableFiles(c.messages);
        for (const std::string& name : quotedNames(c.playlist)) {
            if (name.empty() || missing.count(name) > 0) continue;
            dir.write(name, wavBytes(sineWave(660, 150)));
        }
        checkRun(dir.path(), c.playlist, c.messages, c.diagnostics);
    }
}

TEST(GuideExamplesTest, EveryCommandPrintsWhatTheGuideShows) {
    const std::vector<CommandCase> cases = commandCases(markdownExamples(fileBytes(kReadme)));
    ASSERT_FALSE(cases.empty()) << "no command found in " << kReadme;
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(joinLines(c.args));
        TempDir dir;
        if (!c.playlist.empty()) dir.write("playlist.txt", c.playlist);
        for (const std::string& name : quotedNames(c.playlist)) {
            if (!name.empty()) dir.write(name, wavBytes(sineWave(660, 150)));
        }
        ProgramRunner program(dir.path());
        ASSERT_TRUE(program.start(c.args));
        program.closeInput();
        const bool fails = endsWith(c.output, "Quellvar Initialization Failed\n");
        EXPECT_EQ(program.waitForExit(), fails ? 255 : 0);
        EXPECT_EQ(joinLines(program.lines()) + program.unfinishedLine(), c.output);
        EXPECT_EQ(program.errorOutput(), c.diagnostics);
    }
}

TEST(GuideExamplesTest, ManPageNamesTheProgramsVersion) {
    ProgramRunner program(QUELLVAR_SOURCE_DIR);
    ASSERT_TRUE(program.start({"--version"}));
    ASSERT_EQ(program.waitForExit(), 0);
    const std::vector<std::string> lines = program.lines();
    ASSERT_FALSE(lines.empty());
    const std::string version = lines[0].substr(lines[0].rfind(' ') + 1);  // "Quellvar ver V"
    const std::vector<std::string> page = splitLines(fileBytes(kManPage));
    const auto title = std::find_if(
        page.begin(), page.end(), [](const std::string& line) { return startsWith(line, ".TH "); });
    ASSERT_NE(title, page.end());
    EXPECT_NE(title->find("\"quellvar " + version + "\""), std::string::npos) << *title;
}

TEST(GuideExamplesTest, ManPageShowsTheReadmeExamples) {
    const std::vector<Example> readme = markdownExamples(fileBytes(kReadme));
    const std::vector<Example> manPage = manPageExamples(fileBytes(kManPage));
    ASSERT_FALSE(readme.empty());
    for (size_t i = 0; i < std::max(readme.size(), manPage.size()); ++i) {
        SCOPED_TRACE("example " + std::to_string(i + 1));
        ASSERT_LT(i, readme.size()) << "only in the manual page:\n" << manPage[i].text;
        ASSERT_LT(i, manPage.size()) << "only in docs/guide.md:\n" << readme[i].text;
        EXPECT_EQ(manPage[i].kind, readme[i].kind);
        EXPECT_EQ(manPage[i].text, readme[i].text);
    }
}

TEST(GuideExamplesTest, TutorialSceneStartsEverySongAndStopsInOrder) {
    // The build writes the tutorial beside the binary, in examples/tutorial/.
    const std::string binary = QUELLVAR_BINARY;
    const std::string folder = binary.substr(0, binary.rfind('/')) + "/examples/tutorial";
    const std::string playlist = fileBytes(folder + "/playlist.txt");
    ASSERT_FALSE(playlist.empty()) << folder;
    checkRun(folder, playlist, {}, {});
}

}  // namespace
