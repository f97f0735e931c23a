// --watch in the real program: the saves it must see however the files and folders are moved
// about, and what it says when it cannot see them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/failing_calls.h"
#include "tests/program_runner.h"
#include "tests/temp_dir.h"
#include "tests/wav_writer.h"

namespace {

// A sound of 40 equal samples. Two levels give files of the same length with different bytes, so
// an edit from 12000 to 6000 shows in the content and not in the size.
std::string clickBytes(std::int16_t level) {
    WavData data;
    data.samples.assign(40, level);
    return wavBytes(data);
}

// One endless song that clicks every ms milliseconds on the sound at sound.
std::string tick(int ms, const std::string& sound = "wav/click.wav") {
    // tick(120) gives: tick = (_main = (c, 120); _param = (_infinite, 0, 0); c =
    // "wav/click.wav";); The song keeps its name whatever ms is, so an edit of ms changes one song
    // rather than adding or removing one.
    return "tick = (_main = (c, " + std::to_string(ms) + "); _param = (_infinite, 0, 0); c = \"" +
           sound + "\";);\n";
}

// Names the playlist as the command line gave it, so it fits only the runs started with
// scene/playlist.txt.
const char kChanged[] = "quellvar: reloaded scene/playlist.txt: 1 song changes at its next pass";

// Writes the file at path in place: the same file, new bytes.
void writeInPlace(const std::string& path, const std::string& bytes) {
    // Truncating keeps the file itself, where a rename over it would put another in its place; the
    // folder's entries stay as they were.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

struct FolderMove {
    // Becomes the end of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    const char* what;
    const char* command;  // what takes scene/ away
};

class FolderMoveTest : public ::testing::TestWithParam<FolderMove> {};

// Takes the watched folder away, waits until the program has said so, and only then makes it
// again. Without that wait the folder could be back before its loss was noticed, and the test
// would no longer cover a path that was missing for a while.
TEST_P(FolderMoveTest, ThePathIsFollowedWhenItsFolderComesBack) {
    TempDir dir;
    dir.write("wav/click.wav", clickBytes(12000));
    dir.write("scene/playlist.txt", tick(100));
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start({"--watch", "scene/playlist.txt"}));
    ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"tick\""));
    // The shell changes to the test's directory first, as the commands name scene relative to it.
    // A status other than 0 means the folder was not moved, and the waits below would have nothing
    // to see.
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + GetParam().command).c_str()), 0);
    ASSERT_TRUE(program.waitForErrorText("quellvar: scene is gone: it is watched for"))
        << program.errorOutput();
    // Made again, with the edited playlist in it.
    dir.write("scene/playlist.txt", tick(120));
    ASSERT_TRUE(program.waitForErrorText(kChanged)) << program.errorOutput();
    // And watched as before.
    dir.write("scene/playlist.txt", tick(130));
    // The first reload left the same text on standard error, so the count of 2 makes this wait for
    // a second one.
    ASSERT_TRUE(program.waitForErrorText(kChanged, 2)) << program.errorOutput();
    program.write("q\n");
    EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
}

INSTANTIATE_TEST_SUITE_P(Moves, FolderMoveTest,
                         ::testing::Values(FolderMove{"deleted", "rm -r scene"},
                                           FolderMove{"renamed_away", "mv scene scene.old"}),
                         [](const ::testing::TestParamInfo<FolderMove>& info) {
                             return std::string(info.param.what);
                         });

// The new playlist is written before the program starts and arrives only through the renaming of
// its folder: no file is written under the watched path while the program runs.
TEST(WatchTest, AFolderRenamedInPlaceOfTheWatchedOneIsTakenIn) {
    TempDir dir;
    dir.write("wav/click.wav", clickBytes(12000));
    dir.write("scene/playlist.txt", tick(100));
    dir.write("next/playlist.txt", tick(120));
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start({"--watch", "scene/playlist.txt"}));
    ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"tick\""));
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && mv scene old && mv next scene").c_str()), 0);
    ASSERT_TRUE(program.waitForErrorText(kChanged)) << program.errorOutput();
    program.write("q\n");
    EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
}

struct LinkedFile {
    const char* what;
    std::string link;    // a link to the file, in the scene
    std::string target;  // the file, in another folder, edited in place
    // The whole new content of the target: playlist text in one case, the bytes of a sound in the
    // other.
    std::string edit;
};

class LinkedFileTest : public ::testing::TestWithParam<LinkedFile> {};

// One file of the scene is a link to a file in another folder, the other a plain file. The edit
// goes to the target by its own path, so nothing in the scene's folders changes, neither the link
// nor an entry beside it.
TEST_P(LinkedFileTest, AnEditOfTheTargetInPlaceIsSeen) {
    const LinkedFile& file = GetParam();
    TempDir dir;
    dir.write("elsewhere/click.wav", clickBytes(12000));
    dir.write("elsewhere/playlist.txt", tick(100, "wav/click.wav"));
    std::filesystem::create_directories(dir.file("scene/wav"));
    std::filesystem::create_symlink(dir.file(file.target), dir.file(file.link));
    // exists follows links, so the file that was just linked counts as there and is left alone;
    // only the other is written. In the "playlist" case that is wav/click.wav, in the "sound" case
    // playlist.txt.
    if (!std::filesystem::exists(dir.file("scene/playlist.txt")))
        dir.write("scene/playlist.txt", tick(100, "wav/click.wav"));
    if (!std::filesystem::exists(dir.file("scene/wav/click.wav")))
        dir.write("scene/wav/click.wav", clickBytes(12000));
    // Running inside scene makes wav/click.wav resolve to the scene's own folder, and --watch
    // without a name takes playlist.txt there.
    ProgramRunner program(dir.file("scene"));
    ASSERT_TRUE(program.start({"--watch"}));
    ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"tick\""));
    writeInPlace(dir.file(file.target), file.edit);
    // In the "sound" case the playlist's text stays the same: the song counts as changed because
    // the bytes of its sound did.
    ASSERT_TRUE(program.waitForErrorText("quellvar: reloaded playlist.txt: 1 song changes"))
        << program.errorOutput();
    program.write("q\n");
    EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkedFileTest,
    ::testing::Values(LinkedFile{"playlist", "scene/playlist.txt", "elsewhere/playlist.txt",
                                 tick(120, "wav/click.wav")},
                      LinkedFile{"sound", "scene/wav/click.wav", "elsewhere/click.wav",
                                 clickBytes(6000)}),
    [](const ::testing::TestParamInfo<LinkedFile>& info) { return std::string(info.param.what); });

// With the program stopped, more events come than the kernel queues: the edit among them is
// dropped, and the overflow alone tells that anything may have changed.
TEST(WatchTest, AnOverflowOfTheEventQueueReloads) {
    // Stays 0 when the limit cannot be read, which skips the test. The upper bound keeps the files
    // made below to about 100,000.
    long queued = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    if (queued <= 0 || queued > 200000) GTEST_SKIP() << "the queue holds " << queued << " events";
    TempDir dir;
    dir.write("wav/click.wav", clickBytes(12000));
    dir.write("scene/playlist.txt", tick(100));
    ProgramRunner program(dir.path());
    ASSERT_TRUE(program.start({"--watch", "scene/playlist.txt"}));
    ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"tick\""));
    // A stopped process reads no events, so they pile up in the queue. It must already be playing
    // here, so that the start-up is over before the flood begins.
    program.sendSignal(SIGSTOP);
    // Each new file is two events at least: made, and closed after writing.
    for (long file = 0; file <= queued / 2; ++file) {
        std::ofstream(dir.file("scene/crowd" + std::to_string(file))) << "";
    }
    // Comes after the flood, when the queue is already full; written earlier, the edit could be
    // queued and seen in the usual way.
    dir.write("scene/playlist.txt", tick(120));
    program.sendSignal(SIGCONT);
    ASSERT_TRUE(program.waitForErrorText(kChanged)) << program.errorOutput();
    program.write("q\n");
    EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
}

TEST(WatchTest, WatchesUsedUpSayItReloadsOnSignalOnly) {
    if (!kCanFailCalls) GTEST_SKIP() << "a sanitizer intercepts the calls";
    TempDir dir;
    dir.write("wav/click.wav", clickBytes(12000));
    dir.write("playlist.txt", tick(100));
    ProgramRunner program(dir.path());
    program.setEnv("LD_PRELOAD", kFailingCalls);
    // Makes the program's attempt to watch fail as it does when the system has no watches left.
    // The scene must still play, and a reload must still work when asked for.
    program.setEnv("QUELLVAR_TEST_NO_WATCHES", "1");
    ASSERT_TRUE(program.start({"--watch"}));
    ASSERT_TRUE(program.waitForErrorText(
        "quellvar: cannot watch playlist.txt (the system's inotify watches are used up): it "
        "reloads on SIGUSR1 only\n"))
        << program.errorOutput();
    ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"tick\""));
    dir.write("playlist.txt", tick(120));
    // The edit alone is not noticed here; the signal is what brings the reload, so it has to
    // follow the write.
    program.sendSignal(SIGUSR1);
    ASSERT_TRUE(program.waitForErrorText("quellvar: reloaded playlist.txt: 1 song changes"))
        << program.errorOutput();
    program.write("q\n");
    EXPECT_EQ(program.waitForExit(), 0) << program.errorOutput();
}

// Losing the reloader costs only the reloads: the song starts, q still ends the run with status 0,
// and the last line is the usual one.
TEST(WatchTest, AReloaderThatCannotStartLeavesTheScenePlaying) {
    if (!kCanFailCalls) GTEST_SKIP() << "a sanitizer intercepts the calls";
    TempDir dir;
    dir.write("wav/click.wav", clickBytes(12000));
    dir.write("playlist.txt", tick(100));
    ProgramRunner program(dir.path());
    program.setEnv("LD_PRELOAD", kFailingCalls);
    // The sound library's thread and the song's player start; the reloader's thread does not.
    program.setEnv("QUELLVAR_TEST_THREADS_AFTER", "2");
    ASSERT_TRUE(program.start({"--watch"}));
    ASSERT_TRUE(program.waitForErrorText(
        "quellvar: reloading is off: its thread cannot start (Resource temporarily unavailable)\n"))
        << program.errorOutput();
    ASSERT_TRUE(program.waitForLine("playing infinite time(s) of \"tick\""));
    // Left to its default action SIGUSR1 would end the process, so the exit status of 0 below also
    // depends on the program still taking the signal.
    program.sendSignal(SIGUSR1);  // asks a reloader that is not there: nothing happens
    program.write("q\n");
    ASSERT_EQ(program.waitForExit(), 0) << program.errorOutput();
    EXPECT_EQ(program.lines().back(), "quellvar is terminated");
}

}  // namespace
