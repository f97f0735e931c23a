// The real program on a machine that starts no more threads for it (a limit on processes, a
// unit's TasksMax=): each thread of its own that cannot start says so on standard error, once and
// with the system's reason, and the scene plays without what that thread would have done.
//
// The failing calls (failing_calls.h) fail every thread started without attributes, which is how
// std::thread starts the program's own threads: the capture's and the events file's writers, the
// service notifier and the reloader. The sound library's thread, the players and the decoding
// pool start theirs with attributes, so the scene itself still plays.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "tests/failing_calls.h"
#include "tests/notify_socket.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

using std::chrono::milliseconds;

const char kPlaying[] = "playing infinite time(s) of \"tick\"";
// Every case says this too, as the reloader is one of the threads that do not start.
const char kNoReloads[] =
    "quellvar: reloading is off: its thread cannot start (Resource temporarily unavailable)";

// A scene of one endless song in dir, for a program whose own threads cannot start.
void prepareThreadlessRun(const TempDir& dir, ProgramRunner* program) {
    WavData click;
    click.samples.assign(40, 12000);
    dir.write("click.wav", wavBytes(click));
    dir.write("playlist.txt",
              "tick = (_main = (c, 100); _param = (_infinite, 0, 0); c = \"click.wav\";);\n");
    program->setEnv("LD_PRELOAD", kFailingCalls);
    program->setEnv("QUELLVAR_TEST_THREADS_AFTER", "0");
}

// How many times line stands on standard error as a whole line.
int errorLineCount(const std::string& errors, const std::string& line) {
    int count = 0;
    const std::string whole = "\n" + line + "\n";
    const std::string text = "\n" + errors;
    for (std::size_t at = text.find(whole); at != std::string::npos;
         at = text.find(whole, at + 1)) {
        ++count;
    }
    return count;
}

// Once the scene plays: stops it with q and checks the run ended in order with status, having
// said line (and that it reloads no more) once each.
void expectQuitEndsTheRun(ProgramRunner* program, const std::string& line, int status) {
    program->write("q\n");
    ASSERT_EQ(program->waitForExit(), status) << program->errorOutput();
    const std::vector<std::string> lines = program->lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "quellvar is terminated") << joinLines(lines);
    const std::string errors = program->errorOutput();
    EXPECT_EQ(errorLineCount(errors, line), 1) << errors;
    EXPECT_EQ(errorLineCount(errors, kNoReloads), 1) << errors;
}

struct WriterCase {
    const char* what;
    const char* option;
    const char* file;
    bool namedPipe;    // the file is a named pipe (nobody reads it)
    const char* line;  // what standard error says
};

void PrintTo(const WriterCase& c, std::ostream* out) { *out << c.what; }

class WriterThreadTest : public ::testing::TestWithParam<WriterCase> {};

// As after a write that failed, the run ends with status 255: what was asked for is not written.
TEST_P(WriterThreadTest, TheScenePlaysWithoutItsFileAndTheRunEndsAsAfterAFailedWrite) {
    if (!kCanFailCalls) GTEST_SKIP() << "a sanitizer intercepts the calls";
    const WriterCase& c = GetParam();
    TempDir dir;
    ProgramRunner program(dir.path());
    prepareThreadlessRun(dir, &program);
    if (c.namedPipe) {
        ASSERT_EQ(mkfifo(dir.file(c.file).c_str(), 0600), 0);
    }
    ASSERT_TRUE(program.start({c.option, c.file}));
    ASSERT_TRUE(program.waitForErrorText(std::string(c.line) + "\n")) << program.errorOutput();
    ASSERT_TRUE(program.waitForLine(kPlaying)) << program.errorOutput();
    expectQuitEndsTheRun(&program, c.line, 255);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, WriterThreadTest,
    ::testing::Values(
        WriterCase{"recording", "--record", "take.wav", false,
                   "quellvar: the recording to take.wav is off: its writer's thread cannot start: "
                   "Resource temporarily unavailable; the scene plays on"},
        WriterCase{"recordingToAPipe", "--record", "mix.raw", true,
                   "quellvar: the recording to mix.raw is off: its writer's thread cannot start: "
                   "Resource temporarily unavailable; the scene plays on"},
        WriterCase{"events", "--events", "events.jsonl", false,
                   "quellvar: the events file events.jsonl is off: its writer's thread cannot "
                   "start: Resource temporarily unavailable; the scene plays on"}),
    [](const ::testing::TestParamInfo<WriterCase>& info) { return info.param.what; });

// Without its thread the notifier tells the manager only what needs none: READY=1 with the
// summary once the scene starts, and STOPPING=1; never a watchdog beat, which would say the
// stream moves when nothing looks at it, and, so that the manager does not restart the scene for
// want of beats, to keep no watchdog.
TEST(ServiceNotifierThreadTest, TheManagerHearsReadyAndStoppingButNoBeat) {
    if (!kCanFailCalls) GTEST_SKIP() << "a sanitizer intercepts the calls";
    TempDir dir;
    NotifySocket manager(dir.file("notify"));
    ASSERT_TRUE(manager.ok());
    constexpr milliseconds kWatchdog{200};
    ProgramRunner program(dir.path());
    prepareThreadlessRun(dir, &program);
    program.setEnv("NOTIFY_SOCKET", dir.file("notify"));
    program.setEnv("WATCHDOG_USEC", std::to_string(kWatchdog.count() * 1000));
    ASSERT_TRUE(program.start({"playlist.txt"}));
    const std::string line =
        "quellvar: cannot start the thread that tells the service manager how the scene plays "
        "(Resource temporarily unavailable): it is told only that the scene is ready, and to keep "
        "no watchdog";
    ASSERT_TRUE(program.waitForErrorText(line + "\n")) << program.errorOutput();

    std::vector<std::string> seen;
    ASSERT_TRUE(manager.waitFor("READY=1", kLineBound, &seen)) << program.errorOutput();
    EXPECT_TRUE(messageHolds(seen.back(), "STATUS=1 song playing, 0 notes refused")) << seen.back();
    EXPECT_TRUE(messageHolds(seen.back(), "WATCHDOG_USEC=0")) << seen.back();
    ASSERT_TRUE(program.waitForLine(kPlaying)) << program.errorOutput();
    // Many periods in which a running notifier would have beaten several times.
    EXPECT_TRUE(manager.beatsWithin(8 * kWatchdog).empty());
    EXPECT_TRUE(program.running());

    expectQuitEndsTheRun(&program, line, 0);
    // The socket keeps what the program sent before it ended.
    EXPECT_TRUE(manager.waitFor("STOPPING=1", kLineBound, &seen));
    for (std::string message = manager.receive(milliseconds(0)); !message.empty();
         message = manager.receive(milliseconds(0))) {
        seen.push_back(message);
    }
    for (const std::string& message : seen) EXPECT_FALSE(messageHolds(message, "WATCHDOG=1"));
}

}  // namespace
