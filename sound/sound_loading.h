// SoundLoading: what one scene's load bound its notes to, collected by the load itself: every
// sound file its notes named, once each in the order first loaded, and those of them it decoded
// anew (the others it kept from the bank). A load makes one, hands it to binding the sounds on its
// own thread through a SoundLoadingScope, and reads it when the songs are built; nothing is
// counted for the whole process.
//
// The load may also give it a flag to abandon by: once it is set (the program ends during a
// reload), the notes not loaded yet fail at once, so the load ends without decoding the rest.
#pragma once

#include <atomic>
#include <string>
#include <unordered_set>
#include <vector>

class SoundLoading {
public:
    SoundLoading() = default;
    explicit SoundLoading(const std::atomic<bool>* abandoned) : abandoned(abandoned) {}

    // Notes that name was bound, decoded anew or not; only its first binding counts.
    void countLoad(const std::string& name, bool decodedAnew);
    // Whether name was bound in this load: the bank's entry for it is then this load's version.
    bool loadedHere(const std::string& name) const { return names.count(name) != 0; }
    bool isAbandoned() const { return abandoned != nullptr && abandoned->load(); }

    std::vector<std::string> loaded;   // every file named, in the order first bound
    std::vector<std::string> decoded;  // those of them decoded anew, in the same order

private:
    std::unordered_set<std::string> names;  // of loaded
    const std::atomic<bool>* abandoned = nullptr;
};

// Makes loading the sound loading of the calling thread while it lives; the one before comes back
// when it goes.
class SoundLoadingScope {
public:
    explicit SoundLoadingScope(SoundLoading* loading);
    ~SoundLoadingScope();
    SoundLoadingScope(const SoundLoadingScope&) = delete;
    SoundLoadingScope& operator=(const SoundLoadingScope&) = delete;

private:
    SoundLoading* saved;
};

// The calling thread's sound loading, or null outside any: a sound loaded then is counted nowhere
// and takes the bank's samples as they are.
SoundLoading* soundLoading();

// Whether the calling thread's load has been abandoned.
bool soundLoadingAbandoned();
