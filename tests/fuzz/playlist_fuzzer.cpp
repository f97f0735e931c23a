// Fuzz target: bytes taken as a playlist file and run through the real reading path (cleaning,
// song statements, growing with every note trying to load what it names), then the songs are
// deleted. The mixer stays open on SDL's dummy driver for the target's whole life.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <list>
#include <sstream>
#include <string>

#include "patterns/song.h"
#include "playlist/song_statements.h"
#include "sound/chunk_bank.h"
#include "sound/mixer_settings.h"
#include "text/source_text.h"

namespace {
// The program's messages are not what is being tested; they go here instead of the fuzzer's log.
std::ostringstream sink;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_AUDIO) == -1 ||
        Mix_OpenAudio(kDefaultMixerRate, kMixerFormat, kMixerOutputChannels, kMixerBufferFrames) ==
            -1) {
        std::cerr << "cannot open the dummy audio device: " << SDL_GetError() << std::endl;
        std::abort();
    }
    Mix_AllocateChannels(kMixerChannels);
    std::cout.rdbuf(sink.rdbuf());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text;
    appendPlaylistBytes(&text, reinterpret_cast<const char*>(data), size);
    cleanPlaylistText(&text);

    std::list<Song*> songs;
    analyzeFileString(&text, &songs);
    for (Song* song : songs) delete song;

    // Every sample belongs to the note that decoded it, so with the songs gone the bank is empty.
    // A sample left there is a leak the leak checker cannot see, since the bank still points at
    // it, and a later run naming that file would be handed it.
    if (!chunkbank.lst_chunk.empty()) {
        std::cerr << "the sample bank still holds \"" << chunkbank.lst_chunk.front().name
                  << "\" after every song was deleted" << std::endl;
        std::abort();
    }

    // Drop this run's messages so memory stays flat over millions of runs.
    sink.str("");
    return 0;
}
