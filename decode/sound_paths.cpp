/*
 * Turns a sound's name into the path to open, trying it as written before the folder held in
 * soundFolder.
 */
#include "decode/sound_paths.h"

#include <sys/stat.h>

namespace {

std::string soundFolder;

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string playlistFolder(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    // Cutting before this slash would leave "", which stands for the working directory rather than
    // the root.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void setSoundFolder(const std::string& folder) { soundFolder = folder; }

std::string soundFilePath(const std::string& name) {
    // The file system is asked last, only when the cheaper tests have not settled it.
    if (soundFolder.empty() || name.empty() || name[0] == '/' || exists(name)) return name;
    const std::string beside =
        soundFolder.back() == '/' ? soundFolder + name : soundFolder + "/" + name;
    return exists(beside) ? beside : name;
}
