// The program: start up, play every song of the playlist until the console says stop, shut down.
#include <cstdlib>
#include <iostream>

#include "driver/console.h"
#include "driver/song_players.h"
#include "driver/standard_streams.h"
#include "driver/startup.h"

int main(int argc, char* argv[]) {
    // Before anything opens a descriptor of its own.
    openStandardStreams();
    openConsole();

    std::cout << "Quellvar ver 1.0.1" << std::endl;
    const char* path = argc > 1 ? argv[1] : "playlist.txt";

    // Shown while the sounds load, which can take a while.
    std::cout << "initializing..." << std::flush;
    if (!initQuellvar(path)) {
        std::cout << "Quellvar Initialization Failed" << std::endl;
        cleanUp();
        std::exit(checkStandardOutput(-1));
    }
    std::cout << "done\ntype 'q' and enter to exit" << std::endl;

    // A stop signal that came during start-up ends the program before any song plays.
    if (!stopSignalled()) letsDance();
    runConsole();

    cleanUp();
    return checkStandardOutput(0);
}
