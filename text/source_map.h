// Where the bytes of a cleaned playlist stood in its file. Cleaning only deletes bytes (and closes
// an unterminated quote at the very end), so every byte of the cleaned text has one offset in the
// file; the map keeps only the places where a pass deleted bytes, not an offset per byte.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

// An offset that names no place, for texts that come from no file.
constexpr std::size_t kNoPlace = static_cast<std::size_t>(-1);

class SourceMap {
public:
    // The offset in the file of the cleaned text's byte at offset. The end of the cleaned text,
    // and the closing quote that cleaning adds there, belong to the end of the file.
    std::size_t fileOffset(std::size_t offset) const;
    // The first offset of a cleaned text of size bytes whose byte stands at or after fileOffset.
    std::size_t textOffset(std::size_t fileOffset, std::size_t size) const;

    // Recording, by the cleaning passes in the order they run: a pass begins (with the size of its
    // input), then tells, in
    // increasing order of its output offsets, how many input bytes it deleted right before the
    // byte it writes next at output.
    void beginPass(std::size_t inputSize);
    void deleted(std::size_t output, std::size_t count);

private:
    // Per pass: (output offset, input bytes deleted before it in all), increasing in both.
    using Pass = std::vector<std::pair<std::size_t, std::size_t>>;
    std::vector<Pass> passes;
    std::size_t fileSize = 0;
};

// Line and column of a byte of a file, both counted from 1, columns in bytes.
struct LineColumn {
    std::size_t line;
    std::size_t column;
};

// The line starts of a file, found once, so that many places are found without rescanning.
class LineIndex {
public:
    explicit LineIndex(std::string_view file);
    LineColumn at(std::size_t offset) const;

private:
    std::vector<std::size_t> starts;  // offset of every line's first byte, the first line's 0
};
