// A fresh temporary directory for one test, removed with everything in it when the test ends.
#pragma once

#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return dir; }
    // The absolute path of name inside the directory.
    std::string file(const std::string& name) const;
    // Writes content (any bytes) to name inside the directory, creating parent folders.
    void write(const std::string& name, const std::string& content) const;

private:
    std::string dir;
};
