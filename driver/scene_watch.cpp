#include "driver/scene_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace {

// A file is changed by writing it, by a new file renamed over it or made under its name, and by
// its removal (a reload then says the file is missing).
constexpr std::uint32_t kChanges =
    IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM;

std::pair<std::string, std::string> folderAndName(const std::string& path) {
    const std::filesystem::path file(path);
    std::string folder = file.parent_path().string();
    if (folder.empty()) folder = ".";
    return {folder, file.filename().string()};
}

}  // namespace

SceneWatch::~SceneWatch() {
    if (fd >= 0) close(fd);
}

bool SceneWatch::open(std::string* why) {
    fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    return true;
}

void SceneWatch::watchFiles(const std::vector<std::string>& paths) {
    if (fd < 0) return;
    files.clear();
    std::set<std::string> folders;
    for (const std::string& path : paths) {
        const auto place = folderAndName(path);
        files.insert(place);
        folders.insert(place.first);
    }
    for (auto watch = watchOf.begin(); watch != watchOf.end();) {
        if (folders.count(watch->first) != 0) {
            ++watch;
            continue;
        }
        inotify_rm_watch(fd, watch->second);
        folderOf.erase(watch->second);
        watch = watchOf.erase(watch);
    }
    for (const std::string& folder : folders) {
        if (watchOf.count(folder) != 0) continue;
        // A folder that cannot be watched (it does not exist) is left out; the playlist's
        // folder always exists while the scene plays.
        const int watch = inotify_add_watch(fd, folder.c_str(), kChanges);
        if (watch < 0) continue;
        watchOf[folder] = watch;
        folderOf[watch] = folder;
    }
}

bool SceneWatch::readChanges() {
    bool changed = false;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0) break;
        for (char* at = buffer; at < buffer + count;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            auto folder = folderOf.find(event->wd);
            if (folder == folderOf.end() || event->len == 0) continue;
            if (files.count({folder->second, std::string(event->name)}) != 0) changed = true;
        }
    }
    return changed;
}
