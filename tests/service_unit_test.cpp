// The service unit that plays a scene unattended, quellvar@<scene>.service, as the build folder
// holds it for its own program and scenes (the installed one differs only in those two paths):
// systemd-analyze accepts it, and the program started exactly as the unit says (command line,
// working folder, environment and standard streams, all read from the unit file) plays a finite
// scene to the end by itself and stops an endless one in order on the unit's stop signal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

const std::string kUnitFile = QUELLVAR_SERVICE_UNIT;

// The [Service] section: every key with its values in order (Environment= may repeat).
std::multimap<std::string, std::string> readServiceSection() {
    std::ifstream in(kUnitFile);
    std::multimap<std::string, std::string> keys;
    std::string section;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            section = line;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (section == "[Service]" && equals != std::string::npos) {
            keys.emplace(line.substr(0, equals), line.substr(equals + 1));
        }
    }
    return keys;
}

std::string onlyValue(const std::multimap<std::string, std::string>& keys, const std::string& key) {
    EXPECT_EQ(keys.count(key), 1u) << key << " in " << kUnitFile;
    const auto found = keys.find(key);
    return found == keys.end() ? "" : found->second;
}

// Expands the unit's specifiers for an instance: %i, and %% for a percent sign. Any other one
// fails the test, since this reading of the unit would not match systemd's.
std::string expand(const std::string& text, const std::string& instance) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
        } else if (i + 1 < text.size() && text[i + 1] == 'i') {
            out += instance;
            ++i;
        } else if (i + 1 < text.size() && text[i + 1] == '%') {
            out.push_back('%');
            ++i;
        } else {
            ADD_FAILURE() << "a specifier this test does not expand: " << text;
        }
    }
    return out;
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;) {
        EXPECT_EQ(word.find_first_of("\"'\\"), std::string::npos) << "quoting in " << text;
        out.push_back(word);
    }
    return out;
}

// The program of instance, started as the service manager starts the unit's service. The
// environment is the unit's Environment= lines over the manager's PATH, plus the drop-in the
// guide shows for picking the audio output, here SDL's dummy driver since no sound card is there.
struct Service {
    std::multimap<std::string, std::string> keys = readServiceSection();
    std::string workDir;
    std::vector<std::string> commandLine;
    std::unique_ptr<ProgramRunner> program;

    explicit Service(const std::string& instance) {
        EXPECT_EQ(onlyValue(keys, "StandardInput"), "null");
        EXPECT_EQ(onlyValue(keys, "StandardOutput"), "journal");
        EXPECT_EQ(onlyValue(keys, "StandardError"), "journal");
        workDir = expand(onlyValue(keys, "WorkingDirectory"), instance);
        program = std::make_unique<ProgramRunner>(workDir);
        program->setEnv("PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin");
        std::map<std::string, std::string> unitEnvironment;
        const auto environment = keys.equal_range("Environment");
        for (auto it = environment.first; it != environment.second; ++it) {
            for (const std::string& assignment : words(expand(it->second, instance))) {
                const std::size_t equals = assignment.find('=');
                unitEnvironment[assignment.substr(0, equals)] = assignment.substr(equals + 1);
                program->setEnv(assignment.substr(0, equals), assignment.substr(equals + 1));
            }
        }
        program->setEnv("SDL_AUDIODRIVER", "dummy");
        // A word $NAME stands for the words of the variable's value, none when it is empty.
        for (const std::string& word : words(expand(onlyValue(keys, "ExecStart"), instance))) {
            if (word.rfind("$", 0) != 0) {
                commandLine.push_back(word);
                continue;
            }
            EXPECT_EQ(unitEnvironment.count(word.substr(1)), 1u) << word << " is set by the unit";
            for (const std::string& value : words(unitEnvironment[word.substr(1)])) {
                commandLine.push_back(value);
            }
        }
    }

    int stopSignal() {
        const std::string name = onlyValue(keys, "KillSignal");
        for (int signal = 1; signal < NSIG; ++signal) {
            const char* full = sigabbrev_np(signal);
            if (full != nullptr && "SIG" + std::string(full) == name) return signal;
        }
        ADD_FAILURE() << "unknown KillSignal " << name;
        return SIGKILL;
    }
};

// A scene folder among the unit's scenes, for as long as the test runs.
class SceneFolder {
public:
    explicit SceneFolder(const std::string& root, const std::string& name)
        : path(root + "/" + name + "-" + std::to_string(getpid())) {
        std::filesystem::create_directories(path + "/wav");
    }
    ~SceneFolder() { std::filesystem::remove_all(path); }
    std::string instance() const { return std::filesystem::path(path).filename(); }

    const std::string path;
};

std::string scenesRoot() {
    const std::string workDir = Service("X").workDir;
    EXPECT_EQ(workDir.substr(workDir.size() - 2), "/X") << "the instance names a scene folder";
    return workDir.substr(0, workDir.size() - 2);
}

}  // namespace

// The drop-ins the guide shows in its section on running unattended: each indented block that
// starts with [Service].
std::vector<std::string> guideDropIns() {
    std::ifstream in(std::string(QUELLVAR_SOURCE_DIR) + "/docs/guide.md");
    std::vector<std::string> dropIns;
    bool inSection = false;
    std::string block;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0) inSection = line == "## Running unattended";
        if (inSection && line.rfind("    ", 0) == 0) {
            block += line.substr(4) + "\n";
            continue;
        }
        if (block.rfind("[Service]\n", 0) == 0) dropIns.push_back(block);
        block.clear();
    }
    return dropIns;
}

// systemd-analyze verify on the instance unit in dir: its output, which must be empty of any
// word on the unit, since unknown keys and values it cannot parse are only warned of.
void expectVerified(const TempDir& dir) {
    const std::string command =
        "systemd-analyze verify --man=no " + dir.file("quellvar@scene.service") + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.find("quellvar@"), std::string::npos) << line;
    }
}

TEST(ServiceUnitTest, SystemdAnalyzeAcceptsTheUnitAndTheGuidesDropIns) {
    if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no systemd-analyze (Debian package systemd, from scripts/setup)";
    }
    // An instance of the template, for the example scene the build folder holds; the manual page
    // is not looked up, as it is installed only with the program.
    TempDir dir;
    std::filesystem::copy_file(kUnitFile, dir.file("quellvar@.service"));
    std::filesystem::create_symlink("quellvar@.service", dir.file("quellvar@scene.service"));
    {
        SCOPED_TRACE("the unit alone");
        expectVerified(dir);
    }
    const std::vector<std::string> dropIns = guideDropIns();
    EXPECT_EQ(dropIns.size(), 5u)
        << "the system's and the user's audio output, a scene in /etc, fades, the watchdog";
    for (const std::string& dropIn : dropIns) {
        SCOPED_TRACE(dropIn);
        dir.write("quellvar@scene.service.d/guide.conf", dropIn);
        expectVerified(dir);
    }
}

// Whole seconds in a duration such as "30s" or "90s"; -1 for anything else.
int wholeSeconds(const std::string& text) {
    if (text.size() < 2 || text.back() != 's') return -1;
    const std::string digits = text.substr(0, text.size() - 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoi(digits);
}

// The guide's drop-in that fades the scene out passes its options to the program, and the unit
// waits long enough for that fade and the shutdown after it before it kills the program.
TEST(ServiceUnitTest, TheStopTimeoutLeavesRoomForTheGuidesFadeOut) {
    std::string fadeOut;
    for (const std::string& dropIn : guideDropIns()) {
        const std::string key = "Environment=\"QUELLVAR_OPTIONS=";
        const std::size_t at = dropIn.find(key);
        if (at == std::string::npos) continue;
        const std::string options =
            dropIn.substr(at + key.size(), dropIn.find('"', at + key.size()) - at - key.size());
        const std::vector<std::string> given = words(options);
        const auto found = std::find(given.begin(), given.end(), "--fade-out");
        ASSERT_NE(found, given.end()) << options;
        ASSERT_NE(found + 1, given.end()) << options;
        fadeOut = *(found + 1);
    }
    ASSERT_FALSE(fadeOut.empty()) << "a drop-in of the guide sets a fade out";
    const int fadeSeconds = wholeSeconds(fadeOut);
    const int timeoutSeconds = wholeSeconds(onlyValue(readServiceSection(), "TimeoutStopSec"));
    ASSERT_GT(fadeSeconds, 0) << fadeOut;
    // A shutdown after the fade takes well under a second; ten leave room for a loaded machine.
    EXPECT_GE(timeoutSeconds, fadeSeconds + 10);
}

TEST(ServiceUnitTest, AFiniteSceneIsPlayedToTheEndAndTheServiceExitsWithZero) {
    SceneFolder scene(scenesRoot(), "service-test-finite");
    ASSERT_TRUE(writeWav(scene.path + "/wav/tone.wav", sineWave(440, 100)));
    std::ofstream(scene.path + "/playlist.txt")
        << "one = (_main = (tone, 100); _param = (2, 0, 100); tone = \"wav/tone.wav\";);\n"
           "two = (_main = (tone, 300); _param = (1, 90, 100); tone = \"wav/tone.wav\";);\n";
    Service service(scene.instance());
    ASSERT_TRUE(service.program->startAsService(service.commandLine));

    EXPECT_EQ(service.program->waitForExit(), 0);
    const std::vector<std::string> lines = service.program->lines();
    expectRunLines(
        lines,
        {"one done", "playing 1 time(s) of \"two\"", "playing 2 time(s) of \"one\"", "two done"},
        shutdownLines(0));
}

TEST(ServiceUnitTest, AnEndlessSceneStopsInOrderOnTheUnitsStopSignal) {
    SceneFolder scene(scenesRoot(), "service-test-endless");
    // Song e ticks once and rests ten minutes at a time, endlessly; f ticks, rests and ends.
    ASSERT_TRUE(writeWav(scene.path + "/wav/tick.wav", sineWave(880, 30)));
    std::ofstream(scene.path + "/playlist.txt")
        << "e = (_main = (tick, 600000); _param = (_infinite, 0, 100); tick = \"wav/tick.wav\";);\n"
           "f = (_main = (tick, 200); _param = (1, 0, 100); tick = \"wav/tick.wav\";);\n";
    Service service(scene.instance());
    ProgramRunner& program = *service.program;
    ASSERT_TRUE(program.startAsService(service.commandLine));
    // With input at its end, f finishing must not end the service while e still plays.
    ASSERT_TRUE(program.waitForLine("f done")) << joinLines(program.lines());
    EXPECT_TRUE(program.running());
    program.sendSignal(service.stopSignal());

    EXPECT_EQ(program.waitForExit(), 0);
    const std::vector<std::string> lines = program.lines();
    // Both ticks have long rung out by the time f is done.
    std::vector<std::string> tail = shutdownLines(0);
    tail.insert(tail.begin() + 1, "e done");
    expectRunLines(
        lines, {"f done", "playing 1 time(s) of \"f\"", "playing infinite time(s) of \"e\""}, tail);
}

TEST(ServiceUnitTest, TheUnitsReloadTakesInTheEditedPlaylist) {
    SceneFolder scene(scenesRoot(), "service-test-reload");
    ASSERT_TRUE(writeWav(scene.path + "/wav/tick.wav", sineWave(880, 30)));
    std::ofstream(scene.path + "/playlist.txt")
        << "e = (_main = (tick, 200); _param = (_infinite, 0, 100); tick = \"wav/tick.wav\";);\n";
    Service service(scene.instance());
    // The reload is a kill of the main process with the signal the program reloads on.
    const std::vector<std::string> reload = words(onlyValue(service.keys, "ExecReload"));
    ASSERT_EQ(reload.size(), 3u);
    EXPECT_EQ(std::filesystem::path(reload[0]).filename(), "kill");
    EXPECT_EQ(reload[1], "-USR1");
    EXPECT_EQ(reload[2], "$MAINPID");
    ProgramRunner& program = *service.program;
    ASSERT_TRUE(program.startAsService(service.commandLine));
    ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"e\""))
        << joinLines(program.lines());
    std::ofstream(scene.path + "/playlist.txt")
        << "e = (_main = (tick, 300); _param = (_infinite, 0, 100); tick = \"wav/tick.wav\";);\n";
    program.sendSignal(SIGUSR1);
    EXPECT_TRUE(program.waitForLineStarting(
        "quellvar: reloaded playlist.txt: 1 song changes at its next pass, 0 start, 0 stop, 0 "
        "play on; 0 sounds decoded, 1 kept ("))
        << joinLines(program.lines());
    program.sendSignal(service.stopSignal());
    EXPECT_EQ(program.waitForExit(), 0);
}
