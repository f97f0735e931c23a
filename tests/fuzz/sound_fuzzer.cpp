// Fuzz target: bytes taken as a sound file and loaded as a note loads what it names (libsndfile's
// decoding, the loader's bounds, the conversion to the mixer's format), then the sound is
// destroyed. The mixer stays open on SDL's dummy driver for the target's whole life; the bytes go
// to one file in a folder of the target's own.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "sound/chunk_bank.h"
#include "sound/simple_sound.h"
#include "tests/fuzz/fuzz_mixer.h"

namespace {
std::ostringstream sink;  // the load failure lines, which are not what is being tested
std::string folder;
std::string soundPath;

void removeFolder() {
    unlink(soundPath.c_str());
    rmdir(folder.c_str());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    openFuzzMixer();
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/sound_fuzzer.XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) {
        std::cerr << "cannot make a folder for the sound file" << std::endl;
        std::abort();
    }
    folder = pattern;
    soundPath = folder + "/sound";
    atexit(removeFolder);
    std::cout.rdbuf(sink.rdbuf());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream file(soundPath, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string name = soundPath;
    {
        SimpleSound sound;
        sound.load(&name);
    }
    // The sound decoded the file, so with the sound gone its sample must have left the bank.
    if (!chunkbank.lst_chunk.empty()) {
        std::cerr << "the sample bank still holds \"" << chunkbank.lst_chunk.front().name
                  << "\" after its sound was destroyed" << std::endl;
        std::abort();
    }
    sink.str("");
    return 0;
}
