/*
 * Takes samples from their last holder's letting go to being freed. shareSamples sets release as
 * the deleter, which withdraws the bank entry and then frees at once or, while deferring, queues
 * the raw pointer. The queue owns what it holds until freeSilentSamples or freeDeferredSamples
 * takes it out, and both free only after letting go of deferredMutex.
 */
#include "sound/decoded_samples.h"

#include <SDL.h>
#include <sys/stat.h>

#include <mutex>
#include <utility>

#include "mixer/note_voices.h"
#include "mixer/scheduled_starts.h"
#include "sound/chunk_bank.h"
#include "sync/mutex.h"

namespace {

Mutex deferredMutex;
bool deferring GUARDED_BY(deferredMutex) = false;
std::vector<DecodedSamples*> deferred GUARDED_BY(deferredMutex);

// Halts what still plays the samples, then frees the chunk and the samples.
void freeNow(DecodedSamples* samples) {
    // The audio lock keeps the mixer from starting the chunk between these two steps.
    SDL_LockAudio();
    dropScheduledStarts(samples->chunk, nullptr);
    // The engine's voices play the samples themselves (note_voices.h).
    mixerVoices().halt(samples->chunk);
    SDL_UnlockAudio();
    // The chunk lies over the samples' own memory, so it goes before they do.
    Mix_FreeChunk(samples->chunk);
    delete samples;
}

void release(DecodedSamples* samples) {
    // A load after this decodes the file again; a newer entry under the name stays.
    chunkbank.forgetChunk(samples->chunk, &samples->name);
    {
        MutexLock lock(deferredMutex);
        if (deferring) {
            deferred.push_back(samples);
            return;
        }
    }
    freeNow(samples);
}

}  // namespace

FileIdentity fileIdentity(const std::string& path) {
    FileIdentity identity;
    struct stat info;
    // An unreadable file keeps the defaults, so two unreadable ones compare equal.
    if (stat(path.c_str(), &info) != 0) return identity;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    // Seconds are widened before multiplying; 2 s and 5 ns give 2000000005.
    identity.modifiedNanos =
        std::int64_t(info.st_mtim.tv_sec) * 1000000000 + std::int64_t(info.st_mtim.tv_nsec);
    return identity;
}

std::shared_ptr<DecodedSamples> shareSamples(std::unique_ptr<DecodedSamples> made) {
    return std::shared_ptr<DecodedSamples>(made.release(), release);
}

void deferSampleFreeing(bool defer) {
    MutexLock lock(deferredMutex);
    // Turning this off frees nothing already queued.
    deferring = defer;
}

int freeSilentSamples() {
    std::vector<DecodedSamples*> silent;
    int waiting = 0;
    {
        MutexLock lock(deferredMutex);
        std::vector<DecodedSamples*> kept;
        // Held over the whole walk, so the mixer cannot move on between checks; of 5 queued with 2
        // playing, 3 are freed and 2 is answered.
        SDL_LockAudio();
        for (DecodedSamples* samples : deferred) {
            if (mixerVoices().plays(samples->chunk)) {
                kept.push_back(samples);
            } else {
                silent.push_back(samples);
            }
        }
        SDL_UnlockAudio();
        deferred.swap(kept);
        waiting = int(deferred.size());
    }
    for (DecodedSamples* samples : silent) freeNow(samples);
    return waiting;
}

void freeDeferredSamples() {
    std::vector<DecodedSamples*> all;
    {
        MutexLock lock(deferredMutex);
        // The swap empties the list, so a second call cannot free the same samples again.
        all.swap(deferred);
    }
    for (DecodedSamples* samples : all) freeNow(samples);
}
