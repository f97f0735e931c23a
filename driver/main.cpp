// The program: start up, play every song of the playlist until the console says stop, shut down.
// With --check: start up, summarise what was built, and shut down without playing.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "driver/check.h"
#include "driver/console.h"
#include "driver/options.h"
#include "driver/program_state.h"
#include "driver/song_players.h"
#include "driver/startup.h"
#include "sound/crand.h"

int main(int argc, char* argv[]) {
    // Every line reaches a pipe or a terminal as soon as it is complete.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    Options options;
    if (std::optional<int> status = parseOptions(argc, argv, &options)) return *status;
    openConsole();

    std::cout << bannerLine() << std::endl;
    const std::uint32_t sceneSeed = options.seed.value_or(clockSceneSeed());
    seedThreadGenerator(streamSeed(sceneSeed, 0));  // for whatever start-up draws

    std::cout << "initializing...";
    if (!initQuellvar(options)) {
        std::cout << "Quellvar Initialization Failed" << std::endl;
        printHeldNotes();
        cleanUp(!options.check);
        std::exit(-1);
    }
    if (options.check) {
        std::cout << "done" << std::endl;
        printHeldNotes();
        printCheckSummary(lst_psongs);
        printCheckFindings(lst_psongs);
        cleanUp(false);
        return 0;
    }
    std::cout << "done\ntype 'q' and enter to exit" << std::endl;
    printHeldNotes();

    letsDance(sceneSeed);
    runConsole();

    cleanUp();
    return 0;
}
