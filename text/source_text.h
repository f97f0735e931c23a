// Reading the playlist file and cleaning its text before interpretation: comments and line feeds
// go first, then blanks and tabs outside double quotes. All operations work in place on the text
// they are given and run in time linear in its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/source_map.h"

// The most a playlist file may hold, far beyond any scene written by hand; a larger file is not
// read at all, so a huge or sparse file cannot exhaust the memory.
constexpr std::uintmax_t kMaxPlaylistBytes = std::uintmax_t{256} << 20;

// What loadFile reads: at start-up whatever the path names, a pipe too (a playlist given as
// "<(...)"); while the scene plays, only a regular file, whose opening and reading never wait.
enum class FileKinds { any, regularOnly };

// Replaces *text with the file's bytes up to its end or its first NUL byte. When the file cannot
// be opened, is a folder or not of the kinds accepted, or is larger than kMaxPlaylistBytes (or
// than the memory can hold), prints "Unable to Open file \"<path>\"" (and, on standard error, why
// when it is the size or a failed read), leaves *text alone and returns false.
bool loadFile(const std::string& path, std::string* text, FileKinds accept = FileKinds::any);
bool loadFile(const char* path, std::string* text);

// Appends bytes to *text up to their end or their first NUL byte, as loadFile reads a file: what
// follows a NUL byte is never part of a playlist. True when a NUL byte ended them.
bool appendPlaylistBytes(std::string* text, const char* bytes, std::size_t size);

// The one cleaning of a playlist before its statements are read: eraseComment, eraseSpace, then
// every line feed. A lone double quote is reported by eraseSpace and the text read as it is.
void cleanPlaylistText(std::string* text);

// Where cleanPlaylistText leaves the bytes of file: the same passes over a copy, recording where
// they delete bytes, and reporting nothing. Only diagnostics need places, so start-up maps its
// playlist only when it has one to print.
SourceMap mapPlaylistCleaning(std::string_view file);

// Removes every comment ("//" up to and including the next line feed, or to the end) and every
// other line feed. Double quotes give no protection.
void eraseComment(std::string* text);

// Removes blanks and tabs outside double-quoted sections. False, with a message and the text
// unchanged, only when the text is a lone double quote.
bool eraseSpace(std::string* text);

// Deletes, while target occurs, the first character of its leftmost occurrence. With a
// one-character target that removes every occurrence; a longer one can reappear after a deletion,
// so "aab" with target "ab" leaves "b".
void eraseString(std::string* text, const std::string& target);
void eraseString(std::string* text, const char* target);

// True when every character is a decimal digit; the empty text counts as a number.
bool isNumber(const std::string* text);
bool isNumber(std::string_view text);
