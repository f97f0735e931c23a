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

// Every byte of the file at path; empty when it cannot be read.
std::string fileBytes(const std::string& path);
// The size of the file at path in bytes; -1 when there is none.
long fileSize(const std::string& path);
