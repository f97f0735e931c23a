// Warnings about a grown song that starts but cannot do what its author meant: sub-patterns that
// nothing plays, and a song that can never make a sound. Reported to the active diagnostic log.
#pragma once

#include <cstddef>

#include "patterns/song.h"

// song has grown and passed its shape check; namePlace is where its name is written.
void warnAboutSong(const Song& song, std::size_t namePlace);
