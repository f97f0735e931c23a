/*
 * Makes a directory with a name of its own under the system's temporary folder, puts files in it
 * on request and removes the whole tree with the object; two free functions read a file back.
 */
#include "tests/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quellvar-test-XXXXXX").string();
    // mkdtemp writes the real name over the X's, so it needs the string's own writable buffer.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
}

TempDir::~TempDir() {
    // Taking the error code keeps a failed removal from throwing out of the destructor, which
    // would end the test program.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

std::string TempDir::file(const std::string& name) const { return (fs::path(dir) / name).string(); }

void TempDir::write(const std::string& name, const std::string& content) const {
    fs::path target = fs::path(dir) / name;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

long fileSize(const std::string& path) {
    std::error_code missing;
    const auto size = fs::file_size(path, missing);
    // Whatever the error, not just a missing file, gives -1.
    return missing ? -1 : long(size);
}
