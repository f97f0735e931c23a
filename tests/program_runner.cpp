/*
 * Runs a program as a child process and lets a test feed it input, send it signals and wait for
 * what it prints. launch builds the arguments, environment and streams, forks, and then starts up
 * to three threads: a reader for each output pipe and a waiter that collects the exit status.
 * These threads store what they learn under one mutex and notify one condition variable, on which
 * the waiting methods sleep. Settings for environment, streams and the output limit must be made
 * before the start, because launch and its threads read them then. The free functions at the end
 * compare the collected lines with those of a normal run.
 */
#include "tests/program_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>

extern char** environ;

// The dummy driver lets SDL run without a sound device; a test can still replace or remove this
// entry before the start.
ProgramRunner::ProgramRunner(const std::string& workDir) : workDir(workDir) {
    env["SDL_AUDIODRIVER"] = "dummy";
}

// The order matters: the child has to end before the joins, as the waiter returns only when it is
// gone and the readers only when their pipes close. A thread left unjoined would end the test
// program.
ProgramRunner::~ProgramRunner() {
    closeInput();
    if (pid > 0) {
        bool ended;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ended = exited;
        }
        if (!ended) kill(pid, SIGKILL);
    }
    if (waiter.joinable()) waiter.join();
    if (stdoutReader.joinable()) stdoutReader.join();
    if (stderrReader.joinable()) stderrReader.join();
}

void ProgramRunner::setEnv(const std::string& name, const std::string& value) { env[name] = value; }

// Drops both the runner's own value and the inherited one. launch applies the removals before env,
// so a later setEnv of the same name wins.
void ProgramRunner::unsetEnv(const std::string& name) {
    env.erase(name);
    unset.push_back(name);
}

// An empty path means that the program starts with this descriptor closed; launch tells it apart
// from a descriptor with no entry, which gets a pipe.
void ProgramRunner::setStream(int fd, const std::string& path) { streams[fd] = path; }

void ProgramRunner::closeOutputAfter(int count) { outputLineLimit = count; }

bool ProgramRunner::start(const std::vector<std::string>& args) {
    std::vector<std::string> commandLine = {QUELLVAR_BINARY};
    commandLine.insert(commandLine.end(), args.begin(), args.end());
    return launch(commandLine, false);
}

int ProgramRunner::runToEnd(const std::vector<std::string>& args) {
    if (!start(args)) return kNoExit;
    closeInput();
    return waitForExit();
}

// The environment of the test is not passed on, only what setEnv gave, and paths from setStream
// are not used. The first element must be a path, since execve does not search PATH.
bool ProgramRunner::startAsService(const std::vector<std::string>& commandLine) {
    return launch(commandLine, true);
}

// True means only that the fork succeeded. What fails in the child shows as its exit status: 125
// for the tie to the parent, 126 for the working directory, 127 for execve.
bool ProgramRunner::launch(std::vector<std::string> commandLine, bool asService) {
    if (commandLine.empty()) return false;
    // A write to a program that has already ended must fail, not end the test program.
    signal(SIGPIPE, SIG_IGN);

    // Everything the child needs is built before fork: after it only async-signal-safe calls.
    std::vector<char*> argv;
    // The pointers lead into commandLine's own strings, so it must not change from here until
    // execve.
    for (std::string& a : commandLine) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::map<std::string, std::string> merged;
    for (char** e = environ; !asService && *e != nullptr; ++e) {
        const char* equals = std::strchr(*e, '=');
        if (equals == nullptr) continue;
        // Splitting at the first equals sign keeps later ones in the value: "A=b=c" becomes A with
        // "b=c".
        merged[std::string(*e, static_cast<size_t>(equals - *e))] = equals + 1;
    }
    for (const std::string& name : unset) merged.erase(name);
    for (const auto& [name, value] : env) merged[name] = value;
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : merged) envStrings.push_back(name + "=" + value);
    std::vector<char*> envp;
    // A loop of its own, because growing envStrings while pointers were taken could move the
    // strings and leave the pointers dangling.
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Each standard stream is a pipe to the runner, a file opened here, or closed; started as a
    // service, input is /dev/null and both outputs are one stream socket.
    int child[3] = {-1, -1, -1};  // what the program gets as descriptors 0, 1 and 2
    int mine[3] = {-1, -1, -1};   // the runner's ends of the pipes
    if (asService) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
        child[0] = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (child[0] < 0) return false;
        child[1] = ends[1];
        // A second descriptor for the same socket, so that each entry of child can be closed once.
        // Both outputs arrive at ends[0] and are read as standard output; errText stays empty.
        child[2] = fcntl(ends[1], F_DUPFD_CLOEXEC, 3);
        mine[1] = ends[0];
    }
    for (int fd = 0; fd < 3 && !asService; ++fd) {
        auto chosen = streams.find(fd);
        if (chosen == streams.end()) {
            int ends[2];
            // Close-on-exec keeps the runner's ends out of the program. If it held the writing end
            // of its own input, it would never see that input end.
            if (pipe2(ends, O_CLOEXEC) != 0) return false;
            child[fd] = fd == 0 ? ends[0] : ends[1];
            mine[fd] = fd == 0 ? ends[1] : ends[0];
        } else if (!chosen->second.empty()) {
            // Opened before the child changes directory, so a relative path counts from the test's
            // directory, not from workDir.
            child[fd] = open(chosen->second.c_str(),
                             (fd == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC) | O_CLOEXEC, 0644);
            if (child[fd] < 0) return false;
        }
    }

    const pid_t parent = getpid();
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // A test killed on its timeout takes the program with it, so that no orphan keeps
        // playing and loading the machine for the tests after it.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(125);
        for (int fd = 0; fd < 3; ++fd) {
            if (child[fd] >= 0) dup2(child[fd], fd);
        }
        for (int fd = 0; fd < 3; ++fd) {
            if (child[fd] < 0) close(fd);
        }
        // An ignored signal stays ignored across execve, so the setting made for the runner has to
        // be undone for the program.
        signal(SIGPIPE, SIG_DFL);
        if (chdir(workDir.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        // _exit skips the exit handlers and buffered output that the child copied from the test
        // program.
        _exit(127);
    }
    // While the runner held a writing end itself, its readers would never see the end of the
    // output.
    for (int fd = 0; fd < 3; ++fd) {
        if (child[fd] >= 0) close(child[fd]);
    }
    inputFd = mine[0];
    if (mine[1] >= 0) {
        stdoutReader = std::thread(&ProgramRunner::readOutput, this, mine[1], true);
    } else {
        std::lock_guard<std::mutex> lock(mutex);
        // A stream without a pipe counts as closed from the start; otherwise waitForExit would
        // wait for it until its bound.
        outputClosed = true;
    }
    if (mine[2] >= 0) {
        stderrReader = std::thread(&ProgramRunner::readOutput, this, mine[2], false);
    } else {
        std::lock_guard<std::mutex> lock(mutex);
        errorClosed = true;
    }
    waiter = std::thread(&ProgramRunner::waitForChild, this);
    return true;
}

// Repeats after partial writes and gives up silently on an error, such as a program that has
// ended. Without an open input it does nothing.
void ProgramRunner::write(const std::string& text) {
    size_t done = 0;
    while (inputFd >= 0 && done < text.size()) {
        const ssize_t n = ::write(inputFd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void ProgramRunner::closeInput() {
    if (inputFd < 0) return;
    close(inputFd);
    inputFd = -1;
}

void ProgramRunner::sendSignal(int signal) {
    // The check matters because kill takes 0 and negative numbers as groups of processes.
    if (pid > 0) kill(pid, signal);
}

// Runs in a thread of its own and closes fd on either way out. Standard error is kept as raw text,
// standard output as lines; a last piece without a newline stays in partialLine.
void ProgramRunner::readOutput(int fd, bool isStdout) {
    char bytes[4096];
    for (;;) {
        const ssize_t n = read(fd, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(mutex);
        if (!isStdout) {
            errText.append(bytes, static_cast<size_t>(n));
            changed.notify_all();
            continue;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes[i] != '\n') {
                // partialLine outlives the read, so a line that arrives in two pieces is still
                // joined.
                partialLine.push_back(bytes[i]);
                continue;
            }
            outLines.push_back(partialLine);
            partialLine.clear();
            // With a limit of 3 the third newline closes the pipe, and whatever followed it in
            // this read is dropped. A limit of 0 never matches, as one line is already stored
            // here.
            if (static_cast<int>(outLines.size()) == outputLineLimit) {
                // Closed before anyone sees the line, so a test that waited for it knows.
                close(fd);
                outputClosed = true;
                changed.notify_all();
                return;
            }
        }
        changed.notify_all();
    }
    close(fd);
    std::lock_guard<std::mutex> lock(mutex);
    (isStdout ? outputClosed : errorClosed) = true;
    changed.notify_all();
}

void ProgramRunner::waitForChild() {
    int raw = 0;
    struct rusage usage = {};
    // wait4 also reports resource usage, which keeps the peak memory available once the process is
    // gone from /proc.
    while (wait4(pid, &raw, 0, &usage) < 0) {
        if (errno != EINTR) break;
    }
    std::lock_guard<std::mutex> lock(mutex);
    exited = true;
    endedPeakKb = usage.ru_maxrss;
    if (WIFEXITED(raw)) {
        status = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        // The shell's convention: a program killed by SIGKILL, signal 9, gives 137.
        status = 128 + WTERMSIG(raw);
    }
    changed.notify_all();
}

// The caller must hold the mutex.
int ProgramRunner::countLine(const std::string& line) const {
    return static_cast<int>(std::count(outLines.begin(), outLines.end(), line));
}

// Counts equal lines since the start of the run, including those printed before the call, so a
// count of 2 waits for the second one ever. The count is checked again after the wait, which
// closed output may also have ended.
bool ProgramRunner::waitForLine(const std::string& line, int count,
                                std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(mutex);
    // Output may still be in the pipe after the exit, so only closed output ends the wait early.
    return changed.wait_for(lock, bound, [&] {
        return countLine(line) >= count || outputClosed;
    }) && countLine(line) >= count;
}

bool ProgramRunner::waitForLineStarting(const std::string& head, std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(mutex);
    const auto found = [&] {
        // rfind from position 0 can match only at the start, so this tests for a prefix.
        return std::any_of(outLines.begin(), outLines.end(),
                           [&](const std::string& line) { return line.rfind(head, 0) == 0; });
    };
    return changed.wait_for(lock, bound, [&] { return found() || outputClosed; }) && found();
}

// Occurrences are counted without overlap and may span lines. The text must not be empty, or the
// search would not advance.
bool ProgramRunner::waitForErrorText(const std::string& text, int count,
                                     std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(mutex);
    const auto found = [&] {
        int seen = 0;
        for (std::size_t at = errText.find(text); at != std::string::npos;
             at = errText.find(text, at + text.size())) {
            ++seen;
        }
        return seen >= count;
    };
    return changed.wait_for(lock, bound, [&] { return found() || errorClosed; }) && found();
}

// For a prompt without a newline; the whole unfinished line has to equal the text.
bool ProgramRunner::waitForUnfinishedLine(const std::string& text,
                                          std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, bound, [&] { return partialLine == text || outputClosed; }) &&
           partialLine == text;
}

// Once the exit is recorded, the value saved by waitForChild is used; before that, the kernel's
// running peak in /proc. 0 means that no value could be had.
long ProgramRunner::peakMemoryKb() {
    if (pid <= 0) return 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (exited) return endedPeakKb;
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string field;
    while (status >> field) {
        long kb = 0;
        if (field == "VmHWM:" && status >> kb) return kb;
    }
    return 0;
}

// Waits for the exit and for both outputs to close, so lines and errorOutput are complete after a
// normal return. It does not close the input, so the caller has to give the program a reason to
// end.
int ProgramRunner::waitForExit(std::chrono::milliseconds bound) {
    if (pid <= 0) return kNoExit;
    std::unique_lock<std::mutex> lock(mutex);
    if (!changed.wait_for(lock, bound, [&] { return exited && outputClosed && errorClosed; })) {
        kill(pid, SIGKILL);
        return kNoExit;
    }
    return status;
}

bool ProgramRunner::running() {
    std::lock_guard<std::mutex> lock(mutex);
    return pid > 0 && !exited;
}

// Returns a copy, since the reader may still add lines.
std::vector<std::string> ProgramRunner::lines() {
    std::lock_guard<std::mutex> lock(mutex);
    return outLines;
}

std::string ProgramRunner::unfinishedLine() {
    std::lock_guard<std::mutex> lock(mutex);
    return partialLine;
}

std::string ProgramRunner::errorOutput() {
    std::lock_guard<std::mutex> lock(mutex);
    return errText;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines) joined += line + "\n";
    return joined;
}

std::vector<std::string> shutdownLines(int playingChannels) {
    return {"terminating all threads...",
            "halting " + std::to_string(playingChannels) + " channels...done.",
            "cleaning memory...done", "audio closed", "quellvar is terminated"};
}

bool isHaltingLine(const std::string& line) {
    const std::string head = "halting ", tail = " channels...done.";
    // Head and tail take 25 characters, so "halting 12 channels...done." with its 27 leaves "12".
    // Requiring more than 25 rejects a line with no number, which the digit check alone would
    // accept.
    if (line.size() <= head.size() + tail.size() || line.rfind(head, 0) != 0 ||
        line.compare(line.size() - tail.size(), tail.size(), tail) != 0) {
        return false;
    }
    const std::string number = line.substr(head.size(), line.size() - head.size() - tail.size());
    return number.find_first_not_of("0123456789") == std::string::npos;
}

std::vector<std::string> startLines() {
    return {"Quellvar ver 1.0.1", "initializing...done", "type 'q' and enter to exit"};
}

int lineIndex(const std::vector<std::string>& lines, const std::string& line) {
    auto found = std::find(lines.begin(), lines.end(), line);
    return found == lines.end() ? -1 : static_cast<int>(found - lines.begin());
}

std::vector<std::string> sortedRange(const std::vector<std::string>& lines, std::size_t begin,
                                     std::size_t end) {
    // Clamping end first keeps begin <= end: for 5 lines the range 3 to 8 becomes 3 to 5. Output
    // that is too short then fails a comparison instead of being read past its end.
    end = std::min(end, lines.size());
    begin = std::min(begin, end);
    std::vector<std::string> range(lines.begin() + static_cast<std::ptrdiff_t>(begin),
                                   lines.begin() + static_cast<std::ptrdiff_t>(end));
    std::sort(range.begin(), range.end());
    return range;
}

// Only the lines between start and tail are compared without regard to order. A wrong count
// returns from here before ranges are cut, but the calling test goes on.
void expectRunLines(const std::vector<std::string>& lines, std::vector<std::string> playerLines,
                    const std::vector<std::string>& tail) {
    const std::vector<std::string> start = startLines();
    const std::size_t players = start.size() + playerLines.size();
    ASSERT_EQ(lines.size(), players + tail.size()) << joinLines(lines);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + start.size()), start);
    std::sort(playerLines.begin(), playerLines.end());
    EXPECT_EQ(sortedRange(lines, start.size(), players), playerLines) << joinLines(lines);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + players, lines.end()), tail);
}
