#include "driver/scene_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "text/console_lines.h"

namespace {

// A file is changed by writing it, by a new file renamed over it or made under its name, and by
// its removal (a reload then says the file is missing). A folder's own removal or renaming away
// leaves the path without a folder, which is then watched for.
constexpr std::uint32_t kChanges = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_CREATE |
                                   IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t kFolderLost = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

// The longest chain of links followed, as the system follows them.
constexpr int kMostLinks = 40;

std::pair<std::string, std::string> folderAndName(const std::string& path) {
    const std::filesystem::path file(path);
    std::string folder = file.parent_path().string();
    if (folder.empty()) folder = ".";
    return {folder, file.filename().string()};
}

// The folder above folder, or folder itself at the top ("/" or ".").
std::string folderAbove(const std::string& folder) {
    std::string above = std::filesystem::path(folder).parent_path().string();
    if (above.empty()) above = folder == "." || folder[0] == '/' ? folder : ".";
    return above;
}

// path, then every link on from it up to the file it leads to.
std::vector<std::string> linkChain(const std::string& path) {
    std::vector<std::string> chain{path};
    for (int hop = 0; hop < kMostLinks; ++hop) {
        std::error_code error;
        const std::filesystem::path at(chain.back());
        if (!std::filesystem::is_symlink(at, error)) break;
        std::filesystem::path target = std::filesystem::read_symlink(at, error);
        if (error) break;
        if (target.is_relative()) target = at.parent_path() / target;
        chain.push_back(target.lexically_normal().string());
    }
    return chain;
}

}  // namespace

SceneWatch::~SceneWatch() {
    if (fd >= 0) close(fd);
}

bool SceneWatch::open(const std::string& path, std::string* why) {
    playlist = path;
    fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    return true;
}

void SceneWatch::watchFiles(const std::vector<std::string>& given) {
    paths = given;
    rewatch();
}

bool SceneWatch::rewatch() {
    if (fd < 0) return false;
    files.clear();
    ways.clear();
    std::set<std::string> folders;
    for (const std::string& path : paths) {
        for (const std::string& hop : linkChain(path)) {
            const Entry place = folderAndName(hop);
            files.insert(place);
            folders.insert(place.first);
        }
    }
    bool changed = false;
    std::map<int, std::set<std::string>> nextFolders;
    std::map<std::string, int> nextWatch;
    for (const std::string& folder : folders) {
        // A missing folder is watched for from the nearest folder above that is there.
        std::string at = folder;
        int watch = inotify_add_watch(fd, at.c_str(), kChanges | IN_ONLYDIR);
        int error = watch < 0 ? errno : 0;
        while ((error == ENOENT || error == ENOTDIR) && folderAbove(at) != at) {
            ways.insert({folderAbove(at), folderAndName(at).second});
            at = folderAbove(at);
            watch = inotify_add_watch(fd, at.c_str(), kChanges | IN_ONLYDIR);
            error = watch < 0 ? errno : 0;
        }
        if (error == ENOSPC) {
            endWatching();
            return false;
        }
        if (watch < 0) {
            if (missing.insert(folder).second) {
                printErrorLine("quellvar: cannot watch " + folder + " (" + std::strerror(error) +
                               "): edits there reload on SIGUSR1 only");
            }
            continue;
        }
        if (at != folder) {
            if (missing.insert(folder).second) {
                printErrorLine("quellvar: " + folder +
                               " is gone: it is watched for, and the scene reloads when it "
                               "comes back");
            }
        } else if (missing.erase(folder) != 0) {
            changed = true;
        }
        // The same folder under a new watch is another folder put in its place.
        const auto before = watchOf.find(at);
        if (before != watchOf.end() && before->second != watch) changed = true;
        nextWatch[at] = watch;
        nextFolders[watch].insert(at);
    }
    for (const auto& watch : foldersOf) {
        if (nextFolders.count(watch.first) == 0) inotify_rm_watch(fd, watch.first);
    }
    foldersOf.swap(nextFolders);
    watchOf.swap(nextWatch);
    return changed;
}

void SceneWatch::endWatching() {
    printErrorLine("quellvar: cannot watch " + playlist +
                   " (the system's inotify watches are used up): it reloads on SIGUSR1 only");
    close(fd);
    fd = -1;
    foldersOf.clear();
    watchOf.clear();
}

bool SceneWatch::readChanges() {
    bool changed = false;
    bool moved = false;  // a folder or a link may lead elsewhere now
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0) break;
        for (char* at = buffer; at < buffer + count;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            // Events were dropped: anything may have changed.
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                changed = moved = true;
                continue;
            }
            auto folders = foldersOf.find(event->wd);
            if (folders == foldersOf.end()) continue;
            if ((event->mask & kFolderLost) != 0) {
                moved = true;
                continue;
            }
            if (event->len == 0) continue;
            for (const std::string& folder : folders->second) {
                const Entry entry{folder, std::string(event->name)};
                if (files.count(entry) != 0) changed = moved = true;
                if (ways.count(entry) != 0) moved = true;
            }
        }
    }
    if (moved && rewatch()) changed = true;
    return changed;
}
