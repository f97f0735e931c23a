/*
 * Copies the loaded SDL's version into plain integers and turns such a value into text; describing
 * makes no SDL call, so the tests can pass it versions that are not loaded.
 */
#include "mixer/sdl_library.h"

#include <SDL.h>

SdlLibrary linkedSdlLibrary() {
    const SDL_version* linked = SDL_Linked_Version();
    SdlLibrary library;
    library.major = linked->major;
    library.minor = linked->minor;
    library.patch = linked->patch;
    return library;
}

std::string describeSdlLibrary(const SdlLibrary& library) {
    std::string text = "SDL " + std::to_string(library.major) + "." +
                       std::to_string(library.minor) + "." + std::to_string(library.patch);
    if (library.isCompatibilityLayer()) text += " (the SDL 1.2 compatibility layer over SDL 2)";
    return text;
}
