/*
 * Checks both path functions with tables of cases, the lookup against real files in a temporary
 * folder.
 */
#include "decode/sound_paths.h"

#include <gtest/gtest.h>

#include "tests/temp_dir.h"

namespace {

// A path ending in a slash loses only that slash: "scene/" gives "scene".
TEST(SoundPathsTest, ThePlaylistsFolderIsWhatStandsBeforeItsLastSlash) {
    struct Case {
        const char* path;
        const char* folder;
    };
    const Case cases[] = {
        {"playlist.txt", ""}, {"scene/playlist.txt", "scene"}, {"a/b/p.txt", "a/b"},
        {"/p.txt", "/"},      {"/srv/x/p.txt", "/srv/x"},      {"./p.txt", "."},
        {"scene/", "scene"},
    };
    for (const Case& c : cases) EXPECT_EQ(playlistFolder(c.path), c.folder) << c.path;
}

// The bare names count on the working directory holding no here.wav, as a file found there would
// win over the sound folder's.
TEST(SoundPathsTest, ANameIsOpenedAsWrittenUnlessOnlyTheSoundFolderHoldsIt) {
    TempDir dir;
    dir.write("only/here.wav", "x");
    dir.write("both.wav", "x");
    dir.write("only/both.wav", "x");
    struct Case {
        std::string folder, name, opened;
    };
    const std::string here = dir.file("here.wav");  // absolute, and found nowhere
    const Case cases[] = {
        {dir.file("only"), "here.wav", dir.file("only") + "/here.wav"},
        {dir.file("only") + "/", "here.wav", dir.file("only") + "/here.wav"},
        {dir.file("only"), "missing.wav", "missing.wav"},  // reported as written
        {dir.file("only"), here, here},                    // absolute: never looked up
        {"", "here.wav", "here.wav"},                      // no second folder
        {dir.file("only"), dir.file("both.wav"), dir.file("both.wav")},
    };
    for (const Case& c : cases) {
        // Set anew for each case, so no case depends on the folder of the one before.
        setSoundFolder(c.folder);
        EXPECT_EQ(soundFilePath(c.name), c.opened) << c.folder << " " << c.name;
    }
    // The folder outlives the test, so it is emptied again for whatever runs next in this process.
    setSoundFolder("");
}

}  // namespace
