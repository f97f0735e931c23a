/*
 * Matches the end of a path against one table, which also supplies the extensions named in
 * messages, so a format added there is known to both.
 */
#include "mixer/capture_format.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <cctype>

namespace {

const CaptureFormat kFormats[] = {
    {".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
    {".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false},
    {".w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, false},
    {".rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, false},
    {".raw", SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, false},
};

bool endsWithIgnoringCase(const std::string& text, const std::string& tail) {
    if (text.size() < tail.size()) return false;
    const std::size_t at = text.size() - tail.size();
    for (std::size_t i = 0; i < tail.size(); ++i) {
        // Only text is lowered, so tail must be in lower case already. The cast is needed because
        // tolower is undefined for negative values other than EOF.
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != tail[i]) return false;
    }
    return true;
}

}  // namespace

const CaptureFormat* captureFormatOf(const std::string& path) {
    for (const CaptureFormat& format : kFormats) {
        if (endsWithIgnoringCase(path, format.extension)) return &format;
    }
    return nullptr;
}

bool isNamedPipe(const std::string& path) {
    struct stat status = {};
    // stat follows symbolic links, so a link to a pipe counts; a path that cannot be examined
    // answers false.
    return stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

std::string captureExtensions() {
    std::string text;
    const std::size_t count = sizeof kFormats / sizeof kFormats[0];
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += i + 1 == count ? " or " : ", ";
        text += kFormats[i].extension;
    }
    return text;
}
