// Runs the built quellvar binary (QUELLVAR_BINARY) for end-to-end tests: in a given working
// directory, with SDL_AUDIODRIVER=dummy unless a test sets another driver, standard input on a
// pipe the test writes to and closes when it likes, and standard output collected line by line
// (each of the three streams may be a file or closed instead).
// Every wait has a bound, so a test waits for what it expects and never sleeps on a guess.
//
// One ProgramRunner runs the program once. Its methods are called from the test's thread; the
// output is collected by threads of its own. A program still running when the runner is
// destroyed is killed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Bounds generous enough for a sanitizer build on a busy two-core machine.
constexpr std::chrono::milliseconds kLineBound{30000};
constexpr std::chrono::milliseconds kExitBound{60000};

// What waitForExit reports when the program did not end within its bound (it is killed then).
constexpr int kNoExit = -1;

class ProgramRunner {
public:
    explicit ProgramRunner(const std::string& workDir);
    ~ProgramRunner();
    ProgramRunner(const ProgramRunner&) = delete;
    ProgramRunner& operator=(const ProgramRunner&) = delete;

    // Sets or removes an environment variable of the program; call before start.
    void setEnv(const std::string& name, const std::string& value);
    void unsetEnv(const std::string& name);

    // Gives the program descriptor fd (0, 1 or 2) on the file at path (read for 0, written for
    // 1 and 2) instead of the runner's pipe, or closed when path is empty; call before start.
    // Without its pipe, write ignores the text (fd 0), and no line is collected (fd 1).
    void setStream(int fd, const std::string& path);

    // Closes the runner's end of standard output once count lines have come, as `| head` does:
    // the program's later writes fail. Call before start.
    void closeOutputAfter(int count);

    // Starts the binary with these arguments; false when it could not be started.
    bool start(const std::vector<std::string>& args = {});

    // Starts the binary with these arguments and its standard input closed, and waits for its
    // end: its exit status, kNoExit when it could not be started or did not end.
    int runToEnd(const std::vector<std::string>& args = {});

    // Starts a program as a service manager does: commandLine whole (its first word names the
    // program), only the environment set with setEnv, standard input on /dev/null, and standard
    // output and error on one stream socket, as the journal takes them; lines() holds both.
    bool startAsService(const std::vector<std::string>& commandLine);

    // Writes text to the program's standard input, or closes it.
    void write(const std::string& text);
    void closeInput();

    void sendSignal(int signal);

    // Waits until line has been printed, as a whole line, at least count times (counting every
    // line since the start); false when the bound passed or the program ended first.
    bool waitForLine(const std::string& line, int count = 1,
                     std::chrono::milliseconds bound = kLineBound);

    // Waits until a line that begins with head has been printed; false when the bound passed or
    // the program ended first.
    bool waitForLineStarting(const std::string& head, std::chrono::milliseconds bound = kLineBound);

    // Waits until text has been printed on standard error at least count times; false when the
    // bound passed or standard error closed first.
    bool waitForErrorText(const std::string& text, int count = 1,
                          std::chrono::milliseconds bound = kLineBound);

    // Waits until text stands after the last line feed printed so far; false when the bound
    // passed or the program ended first.
    bool waitForUnfinishedLine(const std::string& text,
                               std::chrono::milliseconds bound = kLineBound);

    // The most memory the program has held so far (its peak resident size), in kB, or over its
    // whole run once it has ended; 0 when it cannot be read.
    long peakMemoryKb();

    // Waits for the program to end and its output to be read: its exit status (0 to 255), 128
    // plus the signal that killed it, or kNoExit when it was still running after the bound (it is
    // killed then).
    int waitForExit(std::chrono::milliseconds bound = kExitBound);

    // True while the program has not ended.
    bool running();

    // The complete lines of standard output so far, without their line feeds; then whatever the
    // program printed after its last line feed, and its standard error (for failure messages).
    std::vector<std::string> lines();
    std::string unfinishedLine();
    std::string errorOutput();

private:
    bool launch(std::vector<std::string> commandLine, bool asService);
    void readOutput(int fd, bool isStdout);
    void waitForChild();
    int countLine(const std::string& line) const;  // with mutex held

    std::string workDir;
    std::map<std::string, std::string> env;
    std::vector<std::string> unset;
    std::map<int, std::string> streams;  // descriptor -> file, or "" for closed
    int outputLineLimit = -1;            // closeOutputAfter's count, -1 for none

    pid_t pid = -1;
    int inputFd = -1;
    std::thread stdoutReader;
    std::thread stderrReader;
    std::thread waiter;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> outLines;
    std::string partialLine;
    std::string errText;
    bool outputClosed = false;  // standard output is read to its end, or no longer read
    bool errorClosed = false;   // standard error is read to its end
    bool exited = false;
    int status = 0;
    long endedPeakKb = 0;  // the whole run's peak, once it has ended
};

// Joins lines with line feeds, for readable failure messages.
std::string joinLines(const std::vector<std::string>& lines);

// The lines of the shutdown sequence, with the number of channels still playing at its start.
std::vector<std::string> shutdownLines(int playingChannels = 0);

// True for the "halting " line of shutdown, whatever number of channels it holds.
bool isHaltingLine(const std::string& line);

// The first lines of every run whose start-up succeeded.
std::vector<std::string> startLines();

// The position of the first line equal to line, or -1.
int lineIndex(const std::vector<std::string>& lines, const std::string& line);

// Lines [begin, end) sorted, for comparing lines whose order is not fixed as a set.
std::vector<std::string> sortedRange(const std::vector<std::string>& lines, std::size_t begin,
                                     std::size_t end);

// Checks the lines of a whole run that started up: startLines(), then playerLines in any order
// (the players print at once), then tail; on a failure the lines are shown.
void expectRunLines(const std::vector<std::string>& lines, std::vector<std::string> playerLines,
                    const std::vector<std::string>& tail);
