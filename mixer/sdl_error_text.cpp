/*
 * Builds the returned string from SDL's error buffer before the mutex is released.
 */
#include "mixer/sdl_error_text.h"

#include <SDL.h>

#include <mutex>

namespace {

std::mutex errorTextMutex;

}  // namespace

std::string sdlErrorText() {
    std::lock_guard<std::mutex> lock(errorTextMutex);
    return SDL_GetError();
}
