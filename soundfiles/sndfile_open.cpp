#include "soundfiles/sndfile_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

std::mutex openingMutex;  // held from every open of libsndfile to the reading of its reason

sf_count_t outputLength(void* user) {
    DescriptorOutput* out = static_cast<DescriptorOutput*>(user);
    struct stat status = {};
    if (fstat(out->descriptor, &status) == 0) return status.st_size;
    if (out->failure == 0) out->failure = errno;
    return -1;
}

sf_count_t outputSeek(sf_count_t offset, int whence, void* user) {
    DescriptorOutput* out = static_cast<DescriptorOutput*>(user);
    const off_t at = lseek(out->descriptor, offset, whence);
    if (at == -1 && out->failure == 0) out->failure = errno;
    return at;
}

sf_count_t outputTell(void* user) { return outputSeek(0, SEEK_CUR, user); }

// A file only written reads nothing back (the descriptor may be open for writing alone).
sf_count_t outputRead(void* buffer, sf_count_t count, void* user) {
    const ssize_t got =
        ::read(static_cast<DescriptorOutput*>(user)->descriptor, buffer, std::size_t(count));
    return got < 0 ? 0 : got;
}

sf_count_t outputWrite(const void* buffer, sf_count_t count, void* user) {
    DescriptorOutput* out = static_cast<DescriptorOutput*>(user);
    const char* bytes = static_cast<const char*>(buffer);
    sf_count_t written = 0;
    while (written < count) {
        const ssize_t wrote =
            ::write(out->descriptor, bytes + written, std::size_t(count - written));
        if (wrote == -1 && errno == EINTR) continue;
        if (wrote <= 0) {
            if (out->failure == 0) out->failure = wrote == 0 ? ENOSPC : errno;
            break;
        }
        written += wrote;
    }
    return written;
}

SF_VIRTUAL_IO descriptorIo = {outputLength, outputSeek, outputRead, outputWrite, outputTell};

}  // namespace

SNDFILE* openSoundFileToRead(const std::string& path, SF_INFO* info, std::string* error) {
    // libsndfile owns the descriptor from here: it closes it with the file, and also when it
    // refuses the file, even when told not to (1.2.0 does), so closing it here as well would
    // close whatever another thread opened under the same number meanwhile.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::lock_guard<std::mutex> opening(openingMutex);
    SNDFILE* file = descriptor == -1 ? sf_open(path.c_str(), SFM_READ, info)
                                     : sf_open_fd(descriptor, SFM_READ, info, SF_TRUE);
    if (file == nullptr) *error = sf_strerror(nullptr);
    return file;
}

SNDFILE* openSoundFileToWrite(DescriptorOutput* out, SF_INFO* info, std::string* error) {
    std::lock_guard<std::mutex> opening(openingMutex);
    SNDFILE* file = sf_open_virtual(&descriptorIo, SFM_WRITE, info, out);
    if (file == nullptr) {
        *error = out->failure != 0 ? std::strerror(out->failure) : sf_strerror(nullptr);
    }
    return file;
}

std::string writeFailureReason(const DescriptorOutput& out, SNDFILE* file, int code) {
    if (out.failure != 0) return std::strerror(out.failure);
    if (file != nullptr) return sf_strerror(file);
    return sf_error_number(code);
}
