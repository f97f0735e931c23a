// The program: start up, play every song of the playlist until the console says stop, shut down.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "driver/console.h"
#include "driver/song_players.h"
#include "driver/startup.h"

int main(int argc, char* argv[]) {
    // Every line reaches a pipe or a terminal as soon as it is complete.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    openConsole();

    std::cout << "Quellvar ver 1.0.1" << std::endl;
    const char* path = argc > 1 ? argv[1] : "playlist.txt";

    std::cout << "initializing...";
    if (!initQuellvar(path)) {
        std::cout << "Quellvar Initialization Failed" << std::endl;
        printStartupDiagnostics();
        cleanUp();
        std::exit(-1);
    }
    std::cout << "done\ntype 'q' and enter to exit" << std::endl;
    printStartupDiagnostics();

    letsDance();
    runConsole();

    cleanUp();
    return 0;
}
