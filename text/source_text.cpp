#include "text/source_text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

#include "text/splitting.h"

bool loadFile(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        std::cout << "Unable to Open file \"" << path << "\"" << std::endl;
        return false;
    }
    text->clear();
    // Read in blocks and stop at the first NUL byte: what follows it is never part of the text.
    char block[1 << 16];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        std::size_t got = static_cast<std::size_t>(in.gcount());
        const void* nul = std::memchr(block, '\0', got);
        if (nul != nullptr) {
            text->append(block, static_cast<const char*>(nul) - block);
            break;
        }
        text->append(block, got);
    }
    return true;
}

bool loadFile(const char* path, std::string* text) { return loadFile(std::string(path), text); }

void eraseComment(std::string* text) {
    Pieces pieces;
    devideStringByA2B(text, "//", "\n", &pieces);
    // The pieces alternate between code and comment; a text that begins with "//" has no code
    // piece in front of its first comment.
    bool code = text->compare(0, 2, "//") != 0;
    std::string result;
    result.reserve(text->size());
    for (const std::string& piece : pieces) {
        if (code) {
            for (char c : piece) {
                if (c != '\n') result += c;
            }
        }
        code = !code;
    }
    text->swap(result);
}

bool eraseSpace(std::string* text) {
    Pieces pieces;
    if (!devideStringByStringEx(text, "\"", &pieces, false)) {
        std::cout << "Error in eraseSpace() : Unable to divide \"" << *text << "\" by \"\"\""
                  << std::endl;
        return false;
    }
    // The splitter skips a leading quote, so then the first piece is quoted content.
    bool quoted = !text->empty() && (*text)[0] == '"';
    std::string result;
    result.reserve(text->size() + 1);
    for (const std::string& piece : pieces) {
        if (quoted) {
            result += '"';
            result += piece;
            result += '"';
        } else {
            for (char c : piece) {
                if (c != ' ' && c != '\t') result += c;
            }
        }
        quoted = !quoted;
    }
    text->swap(result);
    return true;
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
    // complete an occurrence that begins further left. border is the KMP failure function and
    // state[i] the length of target matched by the output up to and including position i.
    std::vector<std::size_t> border(m, 0);
    for (std::size_t i = 1, k = 0; i < m; ++i) {
        while (k > 0 && target[i] != target[k]) k = border[k - 1];
        if (target[i] == target[k]) ++k;
        border[i] = k;
    }
    std::string& s = *text;
    std::vector<std::size_t> state(s.size());
    std::size_t w = 0;
    std::size_t r = 0;
    while (r < s.size()) {
        char c = s[r++];
        std::size_t k = (w == 0) ? 0 : state[w - 1];
        while (k > 0 && target[k] != c) k = border[k - 1];
        if (target[k] == c) ++k;
        if (k < m) {
            s[w] = c;
            state[w] = k;
            ++w;
            continue;
        }
        // The output ends with target[0, m - 1) and c completes the occurrence. Since w < r,
        // the m - 1 characters to read again fit in front of r without touching the output.
        w -= m - 1;
        r -= m - 1;
        std::copy(target.begin() + 1, target.end(), s.begin() + r);
    }
    s.resize(w);
}

void eraseString(std::string* text, const char* target) { eraseString(text, std::string(target)); }

bool isNumber(const std::string* text) {
    for (char c : *text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}
