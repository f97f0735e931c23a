// scripts/setup against a machine whose package database is faked: dpkg-query reports every
// package installed except the ones a case names, and apt-get only records what it was asked.
// SDL 1.2 may be the classic library or the compatibility layer over SDL 2, whose -dev package
// only provides the classic name; setup must take either as present and never switch a machine
// from one to the other.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/temp_dir.h"

namespace {

const char kFakeDpkgQuery[] = R"(#!/bin/sh
# dpkg-query -W -f='${Status}' <package>
for p in $FAKE_ABSENT; do [ "$p" = "$3" ] && exit 1; done
printf 'install ok installed'
)";

const char kFakeAptGet[] = R"(#!/bin/sh
echo "$*" >>"$FAKE_APT_LOG"
)";

const char kFakeId[] = "#!/bin/sh\necho 0\n";

}  // namespace

TEST(SetupScriptTest, EitherSdl12CountsAsPresentAndOnlyMissingPackagesAreInstalled) {
    struct Case {
        const char* what;
        const char* absent;      // the packages the faked machine lacks
        const char* installing;  // the apt-get install line expected, or "" for no apt-get at all
    };
    const Case cases[] = {
        {"the classic SDL 1.2", "libsdl1.2-compat-dev", ""},
        {"the compatibility layer", "libsdl1.2-dev", ""},
        {"the layer, SDL_mixer missing", "libsdl1.2-dev libsdl-mixer1.2-dev",
         "install -y -qq --no-install-recommends libsdl-mixer1.2-dev"},
        {"no SDL 1.2 at all", "libsdl1.2-dev libsdl1.2-compat-dev",
         "install -y -qq --no-install-recommends libsdl1.2-dev"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("bin/dpkg-query", kFakeDpkgQuery);
        dir.write("bin/apt-get", kFakeAptGet);
        dir.write("bin/id", kFakeId);
        const std::string command = "chmod +x " + dir.file("bin") +
                                    "/* && PATH=" + dir.file("bin") + ":\"$PATH\" FAKE_ABSENT='" +
                                    c.absent + "' FAKE_APT_LOG=" + dir.file("apt.log") + " " +
                                    QUELLVAR_SOURCE_DIR + "/scripts/setup >/dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const std::string expected =
            *c.installing ? std::string("update -qq\n") + c.installing + "\n" : "";
        EXPECT_EQ(fileBytes(dir.file("apt.log")), expected);
    }
}
