// Which SDL 1.2 the program runs on: the classic library, or the compatibility layer over SDL 2
// that current distributions give under the same name. They are told apart by the version the
// loaded library reports (the layer counts from 1.2.50 on), never by SDL 2 being loaded, which a
// decoder library may do under the classic library too.
#pragma once

#include <string>

struct SdlLibrary {
    int major = 0;
    int minor = 0;
    int patch = 0;

    // The first version of the compatibility layer; the classic library ended at 1.2.15.
    static constexpr int kFirstLayerPatch = 50;
    bool isCompatibilityLayer() const {
        return major == 1 && minor == 2 && patch >= kFirstLayerPatch;
    }
};

// The SDL library the process has loaded (SDL_Linked_Version), not the headers it was built with.
SdlLibrary linkedSdlLibrary();

// For people: "SDL 1.2.15", or "SDL 1.2.60 (the SDL 1.2 compatibility layer over SDL 2)".
std::string describeSdlLibrary(const SdlLibrary& library);
