#include "mixer/sdl_library.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <link.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> loadedSdl12Files() {
    std::vector<std::string> files;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const std::string name = info->dlpi_name;
            if (name.find("libSDL-1.2.so") != std::string::npos) {
                static_cast<std::vector<std::string>*>(data)->push_back(name);
            }
            return 0;
        },
        &files);
    return files;
}

}  // namespace

// Built against the layer or the classic library, the process must run on the library whose
// headers it was built with, and SDL_mixer on that same one: a second libSDL-1.2 in the process
// would be the other library, found through the system's search path instead of the build's.
TEST(SdlLibraryTest, TheProcessRunsOnTheOneLibraryItWasBuiltAgainst) {
    const std::vector<std::string> files = loadedSdl12Files();
    ASSERT_EQ(files.size(), 1u) << "libSDL-1.2 loaded " << files.size() << " times";

    const SdlLibrary linked = linkedSdlLibrary();
    SDL_version built;
    SDL_VERSION(&built);
    EXPECT_EQ(linked.major, built.major) << files[0];
    EXPECT_EQ(linked.minor, built.minor) << files[0];
    EXPECT_EQ(linked.patch, built.patch) << files[0];
    std::cout << "running on " << describeSdlLibrary(linked) << " from " << files[0] << "\n";
}

TEST(SdlLibraryTest, TheLayerIsNamedByItsVersion) {
    struct Case {
        SdlLibrary library;
        bool layer;
        const char* text;
    };
    const Case cases[] = {
        {{1, 2, 15}, false, "SDL 1.2.15"},
        {{1, 2, 49}, false, "SDL 1.2.49"},
        {{1, 2, 50}, true, "SDL 1.2.50 (the SDL 1.2 compatibility layer over SDL 2)"},
        {{1, 2, 60}, true, "SDL 1.2.60 (the SDL 1.2 compatibility layer over SDL 2)"},
        {{2, 0, 60}, false, "SDL 2.0.60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.library.isCompatibilityLayer(), c.layer);
        EXPECT_EQ(describeSdlLibrary(c.library), c.text);
    }
}
