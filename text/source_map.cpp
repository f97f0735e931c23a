/*
 * Translates offsets between a cleaned text and its file, and file offsets into lines and columns.
 * Each cleaning pass calls beginPass and then deleted, which store running totals of the bytes
 * removed; fileOffset undoes the passes from last to first, and textOffset searches over
 * fileOffset. LineIndex works apart from the map and keeps only line starts, not the file's bytes.
 */
#include "text/source_map.h"

#include <algorithm>
#include <cstring>

std::size_t SourceMap::fileOffset(std::size_t offset) const {
    if (offset == kNoPlace) return kNoPlace;
    // The last pass's output is the cleaned text: walk the passes back towards the file.
    for (auto pass = passes.rbegin(); pass != passes.rend(); ++pass) {
        // A gap at offset itself counts, since its bytes went right before that byte. With gaps
        // (2, 3) and (3, 4), offset 2 becomes 2 + 3 = 5.
        auto after =
            std::upper_bound(pass->begin(), pass->end(), offset,
                             [](std::size_t at, const std::pair<std::size_t, std::size_t>& gap) {
                                 return at < gap.first;
                             });
        if (after != pass->begin()) offset += std::prev(after)->second;
    }
    // Past a closing quote that cleaning added, the text ends where the file does.
    return std::min(offset, fileSize);
}

std::size_t SourceMap::textOffset(std::size_t fileOffset, std::size_t size) const {
    // fileOffset() grows with its argument, so the answer is found by halving.
    std::size_t low = 0;
    // size itself is a possible answer: no cleaned byte stands that far into the file.
    std::size_t high = size;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        // The parameter hides the method of the same name, hence this->.
        if (this->fileOffset(middle) < fileOffset) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

void SourceMap::beginPass(std::size_t inputSize) {
    // Only the first pass reads the file itself; later passes read shorter texts.
    if (passes.empty()) fileSize = inputSize;
    passes.emplace_back();
}

void SourceMap::deleted(std::size_t output, std::size_t count) {
    if (count == 0) return;
    Pass& pass = passes.back();
    // Nothing was written since the last deletion, so the gap grows: three blanks deleted at 2
    // become one entry (2, 3), and output offsets stay strictly increasing for the search.
    if (!pass.empty() && pass.back().first == output) {
        pass.back().second += count;
        return;
    }
    const std::size_t before = pass.empty() ? 0 : pass.back().second;
    pass.emplace_back(output, before + count);
}

LineIndex::LineIndex(std::string_view file) {
    starts.push_back(0);
    const char* data = file.data();
    for (const char* p = data; (p = static_cast<const char*>(
                                    std::memchr(p, '\n', file.size() - (p - data)))) != nullptr;) {
        ++p;
        starts.push_back(static_cast<std::size_t>(p - data));
    }
}

LineColumn LineIndex::at(std::size_t offset) const {
    auto next = std::upper_bound(starts.begin(), starts.end(), offset);
    const std::size_t line = static_cast<std::size_t>(next - starts.begin());
    return LineColumn{line, offset - *std::prev(next) + 1};
}
