// DecodedSamples: one sound file decoded for the open mixer, shared by every sound that plays it.
// The samples live while a sound holds them; the last one to let go frees them, or, while freeing
// is deferred (a scene that reloads: songs of an older version go while their notes still ring),
// hands them to a list that frees each once no channel plays it any more.
//
// Threads: sounds are made on the thread that loads a scene and may be let go on another, so the
// list is guarded; freeSilentSamples and freeDeferredSamples run on any thread but the mixer's.
#pragma once

#include <SDL_mixer.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What tells one version of a file from another: a file written anew, or renamed over the old
// one, differs in at least one of these.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    std::int64_t modifiedNanos = 0;

    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modifiedNanos == other.modifiedNanos;
    }
};

// The identity of the file at path now; a size of -1 when it cannot be read.
FileIdentity fileIdentity(const std::string& path);

struct DecodedSamples {
    Mix_Chunk* chunk = nullptr;  // over samples, behind their lead silence
    std::vector<std::int16_t> samples;
    std::string name;       // as the playlist writes it: the bank's key
    FileIdentity identity;  // of the file decoded, taken before decoding
};

// Shares made, which frees chunk and samples as the last holder lets go (or defers that).
std::shared_ptr<DecodedSamples> shareSamples(std::unique_ptr<DecodedSamples> made);

// From now on (true) samples let go while a channel plays them wait for freeSilentSamples; with
// false they are freed at once, their channels halted, as before any reload.
void deferSampleFreeing(bool defer);

// Frees the deferred samples no channel plays any more; answers how many still wait.
int freeSilentSamples();

// Frees every deferred sample, halting the channels that still play them; before the mixer closes.
void freeDeferredSamples();
