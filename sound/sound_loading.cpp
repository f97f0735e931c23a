#include "sound/sound_loading.h"

namespace {

// One load at a time runs on a thread, but start-up's and a reload's run on different threads.
thread_local SoundLoading* activeLoading = nullptr;

}  // namespace

void SoundLoading::countLoad(const std::string& name, bool decodedAnew) {
    if (!names.insert(name).second) return;
    loaded.push_back(name);
    if (decodedAnew) decoded.push_back(name);
}

SoundLoadingScope::SoundLoadingScope(SoundLoading* loading) : saved(activeLoading) {
    activeLoading = loading;
}

SoundLoadingScope::~SoundLoadingScope() { activeLoading = saved; }

SoundLoading* soundLoading() { return activeLoading; }

bool soundLoadingAbandoned() { return activeLoading != nullptr && activeLoading->isAbandoned(); }
