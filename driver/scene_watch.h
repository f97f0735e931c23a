// --watch: notices that the playlist or a sound file it names has changed on disk. Editors save
// by writing a new file and renaming it over the old one, which a watch on the file itself would
// lose with the old file, so the folders holding the files are watched (inotify) and their events
// sorted by name.
//
// Threads: the reloader's only.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

class SceneWatch {
public:
    SceneWatch() = default;
    ~SceneWatch();
    SceneWatch(const SceneWatch&) = delete;
    SceneWatch& operator=(const SceneWatch&) = delete;

    // Opens the watch; false with the reason in *why.
    bool open(std::string* why);
    // The descriptor to poll for events; -1 before open.
    int descriptor() const { return fd; }

    // Watches exactly the files at paths (the playlist and the scene's sounds) from now on.
    void watchFiles(const std::vector<std::string>& paths);

    // Reads the events waiting; true when one was about a watched file.
    bool readChanges();

private:
    int fd = -1;
    std::map<int, std::string> folderOf;                  // watch descriptor -> folder
    std::map<std::string, int> watchOf;                   // folder -> watch descriptor
    std::set<std::pair<std::string, std::string>> files;  // (folder, name in it)
};
