/*
 * Measures each song by running this same program once per song and reading the loudness figures
 * off the child's standard error. The constructor turns the options into one command line per
 * song, then starts a runner thread that spawns children, polls their pipes and fills the results
 * by song index. The results have no lock: they belong to the runner until wait or the destructor
 * has joined it. Only the stop flag is shared while it runs. A song whose child cannot be started
 * or does not exit with 0 keeps its NaN figures.
 */
#include "driver/solo_renders.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "driver/options.h"

extern char** environ;

namespace {

std::string millisText(std::uint64_t millis) { return std::to_string(millis) + "ms"; }

std::string selfPath() {
    char path[4096];
    // readlink adds no terminating zero, so the string is built from the length it returns.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "quellvar";
    return std::string(path, std::size_t(length));
}

// One child at a time: its process and the pipe its standard error comes through.
struct Child {
    std::size_t song;
    pid_t pid = -1;
    int errors = -1;  // the pipe's reading end
    std::string text;
};

bool spawnChild(const std::vector<std::string>& command, Child* child) {
    int pipeEnds[2];
    // Close-on-exec keeps these ends out of the other children; a writing end inherited by one of
    // them would hold back this pipe's end of file until that child exited too.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const int failed = posix_spawn(&child->pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the writing end must go, or the pipe would never report its end.
    close(pipeEnds[1]);
    if (failed != 0) {
        close(pipeEnds[0]);
        child->pid = -1;
        return false;
    }
    child->errors = pipeEnds[0];
    return true;
}

// Reads what the child wrote; false at its end.
bool readChild(Child* child) {
    char buffer[4096];
    const ssize_t got = read(child->errors, buffer, sizeof buffer);
    if (got > 0) {
        child->text.append(buffer, std::size_t(got));
        return true;
    }
    // An interrupted read says nothing about the pipe, so the child stays in the running list and
    // is polled again.
    if (got < 0 && errno == EINTR) return true;
    return false;
}

double figureAfter(const std::string& text, const std::string& label) {
    const std::size_t at = text.rfind(label);
    if (at == std::string::npos) return NAN;
    const char* begin = text.c_str() + at + label.size();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    // strtod stops at the first character that is not part of the number, so a unit after it does
    // no harm; when it consumes nothing, the figure is missing.
    return end == begin ? NAN : value;
}

}  // namespace

SoloLoudness readSummaryFigures(const std::string& text) {
    // The child's last line that starts so.
    const std::size_t at = text.rfind("quellvar: loudness of ");
    if (at == std::string::npos) return SoloLoudness{};
    // Without a newline, find gives npos and substr cuts the count to what is left of the text.
    const std::string line = text.substr(at, text.find('\n', at) - at);
    return SoloLoudness{figureAfter(line, ": integrated "), figureAfter(line, ", sample peak ")};
}

SoloRenders::SoloRenders(const Options& options, std::uint32_t seed,
                         const std::vector<std::string>& songs)
    : results(songs.size()) {
    const std::string self = selfPath();
    std::vector<std::vector<std::string>> commands;
    for (const std::string& song : songs) {
        std::vector<std::string> command = {self,         "--solo",
                                            song,         "--loudness",
                                            "--seed",     std::to_string(seed),
                                            "--rate",     std::to_string(options.rate),
                                            "--speakers", options.speakers.name};
        char gain[32];
        std::snprintf(gain, sizeof gain, "%.6f", options.gainDb);
        command.insert(command.end(), {"--gain", gain});
        if (options.lengthMillis != 0)
            command.insert(command.end(), {"--length", millisText(options.lengthMillis)});
        if (options.fadeInMillis != 0)
            command.insert(command.end(), {"--fade-in", millisText(options.fadeInMillis)});
        if (options.fadeOutMillis != 0)
            command.insert(command.end(), {"--fade-out", millisText(options.fadeOutMillis)});
        // Whole megabytes: every budget the option takes is one.
        command.insert(command.end(),
                       {"--memory-budget", std::to_string(options.memoryBudget >> 20) + "M"});
        command.insert(command.end(), {"--", options.playlist});
        commands.push_back(std::move(command));
    }
    // Started last, with the commands moved in, so the runner needs nothing from options or songs
    // after the constructor returns.
    runner = std::thread(&SoloRenders::run, this, std::move(commands));
}

SoloRenders::~SoloRenders() {
    if (runner.joinable()) runner.join();
}

const std::vector<SoloLoudness>& SoloRenders::wait() {
    if (runner.joinable()) runner.join();
    return results;
}

void SoloRenders::run(std::vector<std::vector<std::string>> commands) {
    // The whole scene's render takes a core for its mixer and one for its meters.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // With 8 cores 6 children run at once, with 4 cores 2, and with 3 or fewer, or an unknown
    // count, 1.
    const std::size_t atOnce = std::max<std::size_t>(1, cores > 3 ? cores - 2 : 1);
    std::vector<Child> running;
    std::size_t next = 0;
    bool stopped = false;
    while (next < commands.size() || !running.empty()) {
        if (stopping && !stopped) {
            stopped = true;
            // Nothing more is spawned, but the loop goes on until the children already told to end
            // have closed their pipes and been reaped.
            next = commands.size();
            for (const Child& child : running) kill(child.pid, SIGTERM);
        }
        while (next < commands.size() && running.size() < atOnce) {
            Child child;
            child.song = next;
            if (spawnChild(commands[next], &child)) running.push_back(child);
            ++next;
        }
        if (running.empty()) continue;
        std::vector<pollfd> waiting;
        for (const Child& child : running) waiting.push_back(pollfd{child.errors, POLLIN, 0});
        // Woken now and then to see whether to stop.
        if (poll(waiting.data(), waiting.size(), 100) < 0 && errno != EINTR) break;
        // Backwards, because erasing shifts the later children down: with three running, erasing
        // index 1 moves only the one at 2, already handled, and waiting[0] still matches
        // running[0].
        for (std::size_t i = running.size(); i-- > 0;) {
            // A closed pipe shows up here too: poll reports a hang-up without being asked, and the
            // read then finds the end.
            if (waiting[i].revents == 0) continue;
            if (readChild(&running[i])) continue;
            close(running[i].errors);
            int status = 0;
            while (waitpid(running[i].pid, &status, 0) < 0 && errno == EINTR) {
            }
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                results[running[i].song] = readSummaryFigures(running[i].text);
            running.erase(running.begin() + std::ptrdiff_t(i));
        }
    }
}
