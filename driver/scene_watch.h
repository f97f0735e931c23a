// --watch: notices that the playlist or a sound file it names has changed on disk. Editors save
// by writing a new file and renaming it over the old one, which a watch on the file itself would
// lose with the old file, so the folders holding the files are watched (inotify) and their events
// sorted by name. A file reached through symbolic links is watched in the folder of every link on
// the way and of the file they lead to, so an edit of the target in place is seen too.
//
// The paths are followed as given: a watched folder that is deleted or renamed away is watched
// for from the nearest folder above it that is still there, and when it comes back (made again,
// or another renamed in its place) its files count as changed. What can no longer be watched is
// said on standard error; when the system's watches are used up, watching ends and says so.
//
// Threads: the reloader's only, after open on the main thread.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class SceneWatch {
public:
    SceneWatch() = default;
    ~SceneWatch();
    SceneWatch(const SceneWatch&) = delete;
    SceneWatch& operator=(const SceneWatch&) = delete;

    // Opens the watch for the scene of the playlist at path (named in what it says); false with
    // the reason in *why.
    bool open(const std::string& path, std::string* why);
    // The descriptor to poll for events; -1 before open and once watching has ended.
    int descriptor() const { return fd; }

    // Watches exactly the files at paths (the playlist and the scene's sounds) from now on.
    void watchFiles(const std::vector<std::string>& paths);

    // Reads the events waiting; true when a watched file may have changed: one was written,
    // replaced or removed, its folder came back, or the kernel's queue overflowed and dropped
    // events.
    bool readChanges();

private:
    using Entry = std::pair<std::string, std::string>;  // (folder, name in it)

    // Places the watches the files need now; true when a folder came back or was replaced.
    bool rewatch();
    // Ends watching for good: the system has no watch left to give.
    void endWatching();

    int fd = -1;
    std::string playlist;                            // for what is said
    std::vector<std::string> paths;                  // the files, as given
    std::map<int, std::set<std::string>> foldersOf;  // watch descriptor -> folders (links to one)
    std::map<std::string, int> watchOf;              // folder -> watch descriptor
    std::set<Entry> files;                           // the files and the links on their way
    std::set<Entry> ways;                            // a missing folder's first step back
    std::set<std::string> missing;                   // folders said to be gone or unwatchable
};
