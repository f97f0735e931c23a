#include "text/source_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <new>
#include <vector>

#include "text/console_lines.h"

namespace {

const std::string kTooLarge =
    "larger than " + std::to_string(kMaxPlaylistBytes >> 20) + " MB, more than a playlist may hold";

// Reads the descriptor into *text in blocks, up to its end or its first NUL byte. Returns why the
// text could not be read or held, or an empty text when it was read.
std::string readPlaylistBytes(int fd, std::string* text) {
    char block[1 << 16];
    try {
        for (;;) {
            const ssize_t count = read(fd, block, sizeof block);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) return std::strerror(errno);
            if (count == 0) break;
            const bool ended = appendPlaylistBytes(text, block, static_cast<std::size_t>(count));
            if (text->size() > kMaxPlaylistBytes) return kTooLarge;
            if (ended) break;
        }
    } catch (const std::bad_alloc&) {
        return "too large to hold in memory";
    }
    return "";
}

// Opens path for reading: -1 when it cannot be opened or holds no playlist. A folder opens like a
// file on Linux and reads as nothing. When regularOnly, nothing but a regular file is opened
// (opening a device can do more than open it), and never with a wait: a named pipe put there
// between the look and the opening waits for a writer unless opened without blocking.
int openPlaylist(const std::string& path, bool regularOnly, struct stat* info) {
    if (regularOnly && (stat(path.c_str(), info) != 0 || !S_ISREG(info->st_mode))) return -1;
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (regularOnly ? O_NONBLOCK : 0);
    int fd;
    do {
        fd = open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    // A regular file reads the same with the flag; it only kept the open from waiting.
    const bool held =
        fstat(fd, info) == 0 && !S_ISDIR(info->st_mode) && (!regularOnly || S_ISREG(info->st_mode));
    if (!held) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool loadFile(const std::string& path, std::string* text, FileKinds accept) {
    struct stat info;
    const int fd = openPlaylist(path, accept == FileKinds::regularOnly, &info);
    if (fd >= 0) {
        // The size of a regular file is known at once, a pipe's only as it is read. No room is
        // reserved from the size: a sparse file claims far more than it holds.
        std::string read;
        const std::string unreadable =
            S_ISREG(info.st_mode) && std::uintmax_t(info.st_size) > kMaxPlaylistBytes
                ? kTooLarge
                : readPlaylistBytes(fd, &read);
        close(fd);
        if (unreadable.empty()) {
            text->swap(read);
            return true;
        }
        std::cerr << "quellvar: " << path << ": " << unreadable << std::endl;
    }
    printLoadLine("Unable to Open file \"" + path + "\"");
    return false;
}

bool loadFile(const char* path, std::string* text) { return loadFile(std::string(path), text); }

bool appendPlaylistBytes(std::string* text, const char* bytes, std::size_t size) {
    const void* nul = std::memchr(bytes, '\0', size);
    if (nul == nullptr) {
        text->append(bytes, size);
        return false;
    }
    text->append(bytes, static_cast<std::size_t>(static_cast<const char*>(nul) - bytes));
    return true;
}

namespace {

// What the cleaning passes tell a source map, or nothing at all: the passes are written once, and
// without a map the compiler removes every call.
struct NoRecord {
    static constexpr bool kReports = true;
    void deleted(std::size_t, std::size_t) {}
};

// Mapping cleans a text that start-up has cleaned, and reported on, already.
struct MapRecord {
    static constexpr bool kReports = false;
    SourceMap* map;
    void deleted(std::size_t output, std::size_t count) { map->deleted(output, count); }
};

template <typename Record>
void eraseCommentRecorded(std::string* text, Record record) {
    // One pass, in place, a line at a time. The result is what cutting the text with
    // devideStringByA2B at "//" and "\n" and joining its code pieces without their line feeds
    // gives: a comment runs from "//" through the next line feed, and a "//" inside it starts
    // nothing. Line feeds and slashes are found with memchr, and code is moved in whole runs.
    std::string& s = *text;
    char* d = s.data();
    const std::size_t n = s.size();
    std::size_t w = 0;
    std::size_t r = 0;
    while (r < n) {
        const char* feed = static_cast<const char*>(std::memchr(d + r, '\n', n - r));
        const std::size_t lineEnd = feed != nullptr ? static_cast<std::size_t>(feed - d) : n;
        std::size_t codeEnd = lineEnd;
        for (std::size_t p = r; p < lineEnd;) {
            const char* slash = static_cast<const char*>(std::memchr(d + p, '/', lineEnd - p));
            if (slash == nullptr) break;
            const std::size_t q = static_cast<std::size_t>(slash - d);
            if (q + 1 < lineEnd && d[q + 1] == '/') {
                codeEnd = q;
                break;
            }
            p = q + 1;
        }
        std::memmove(d + w, d + r, codeEnd - r);
        w += codeEnd - r;
        r = lineEnd + 1;  // the line feed goes, whether it ends code or a comment
        record.deleted(w, std::min(r, n) - codeEnd);
    }
    s.resize(w);
}

template <typename Record>
bool eraseSpaceRecorded(std::string* text, Record record) {
    // Cutting a lone quote at "\"" fails, which is the one case reported.
    if (*text == "\"") {
        if (Record::kReports) {
            printLoadLine("Error in eraseSpace() : Unable to divide \"" + *text + "\" by \"\"\"");
        }
        return false;
    }
    // One pass, in place, with the result of cutting at every "\"" and re-quoting every other
    // piece: quotes and quoted bytes stay, blanks and tabs outside them go. A quoted run is moved
    // whole, up to its closing quote found with memchr.
    std::string& s = *text;
    char* d = s.data();
    const std::size_t n = s.size();
    std::size_t w = 0;
    std::size_t r = 0;
    bool quoted = false;
    while (r < n) {
        for (; r < n && d[r] != '"'; ++r) {
            const char c = d[r];
            d[w] = c;
            const bool kept = c != ' ' && c != '\t';
            if (!kept) record.deleted(w, 1);
            w += kept ? 1 : 0;
        }
        if (r == n) break;
        d[w++] = d[r++];  // the opening quote
        const char* close = static_cast<const char*>(std::memchr(d + r, '"', n - r));
        const std::size_t end = close != nullptr ? static_cast<std::size_t>(close - d) : n;
        std::memmove(d + w, d + r, end - r);
        w += end - r;
        r = end;
        if (close == nullptr) {
            quoted = true;
            break;
        }
        d[w++] = d[r++];  // the closing quote
    }
    s.resize(w);
    if (quoted) {
        // An unterminated section is closed at the end; a quote with nothing after it opens no
        // piece at all and goes. The added quote stands where the file ends.
        if (s.back() == '"') {
            s.pop_back();
            record.deleted(s.size(), 1);
        } else {
            s.push_back('"');
        }
    }
    return true;
}

}  // namespace

void eraseComment(std::string* text) { eraseCommentRecorded(text, NoRecord{}); }

bool eraseSpace(std::string* text) { return eraseSpaceRecorded(text, NoRecord{}); }

void cleanPlaylistText(std::string* text) {
    eraseComment(text);
    eraseSpace(text);  // a lone double quote is reported there
    eraseString(text, "\n");
}

SourceMap mapPlaylistCleaning(std::string_view file) {
    // The same passes as cleanPlaylistText; its last one finds no line feed left to delete.
    std::string text(file);
    SourceMap map;
    map.beginPass(text.size());
    eraseCommentRecorded(&text, MapRecord{&map});
    map.beginPass(text.size());
    eraseSpaceRecorded(&text, MapRecord{&map});
    return map;
}

// The length of target matched after reading c, when matched characters of it were matched before
// (Knuth-Morris-Pratt, with border as its failure function).
static std::size_t matchStep(const std::string& target, const std::vector<std::size_t>& border,
                             std::size_t matched, char c) {
    while (matched > 0 && target[matched] != c) matched = border[matched - 1];
    if (target[matched] == c) ++matched;
    return matched;
}

void eraseString(std::string* text, const std::string& target) {
    const std::size_t m = target.size();
    if (m == 0 || text->size() < m) return;
    if (m == 1) {
        text->erase(std::remove(text->begin(), text->end(), target[0]), text->end());
        return;
    }

    // One pass with a stack-like output text[0, w): it never holds an occurrence, so the first
    // window that matches while reading is the leftmost occurrence of the whole text. Deleting
    // its first character leaves target[1, m) behind, which is read again because it can
    // complete an occurrence that begins further left. Each deletion costs O(m), so the whole
    // pass is linear in the text for a given target.
    std::vector<std::size_t> border(m, 0);
    for (std::size_t i = 1, k = 0; i < m; ++i) {
        while (k > 0 && target[i] != target[k]) k = border[k - 1];
        if (target[i] == target[k]) ++k;
        border[i] = k;
    }
    std::string& s = *text;
    std::size_t w = 0;
    std::size_t r = 0;
    std::size_t matched = 0;
    while (r < s.size()) {
        char c = s[r++];
        matched = matchStep(target, border, matched, c);
        if (matched < m) {
            s[w++] = c;
            continue;
        }
        // The output ends with target[0, m - 1) and c completes the occurrence. Since w < r,
        // the m - 1 characters to read again fit in front of r without touching the output.
        w -= m - 1;
        r -= m - 1;
        std::copy(target.begin() + 1, target.end(), s.begin() + r);
        // Fewer than m characters are matched, so the last m - 1 of the output decide how many.
        matched = 0;
        for (std::size_t i = (w > m - 1) ? w - (m - 1) : 0; i < w; ++i) {
            matched = matchStep(target, border, matched, s[i]);
        }
    }
    s.resize(w);
}

void eraseString(std::string* text, const char* target) { eraseString(text, std::string(target)); }

bool isNumber(const std::string* text) { return isNumber(std::string_view(*text)); }

bool isNumber(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}
