#include "text/source_text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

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
    // One pass, in place. The result is what cutting the text with devideStringByA2B at "//" and
    // "\n" and joining its code pieces without their line feeds gives: a comment runs from "//"
    // through the next line feed, and a "//" inside it starts nothing.
    std::string& s = *text;
    std::size_t w = 0;
    bool inComment = false;
    for (std::size_t r = 0; r < s.size(); ++r) {
        char c = s[r];
        if (inComment) {
            if (c == '\n') inComment = false;
            continue;
        }
        if (c == '/' && r + 1 < s.size() && s[r + 1] == '/') {
            inComment = true;
            ++r;
            continue;
        }
        if (c != '\n') s[w++] = c;
    }
    s.resize(w);
}

bool eraseSpace(std::string* text) {
    // Cutting a lone quote at "\"" fails, which is the one case reported.
    if (*text == "\"") {
        std::cout << "Error in eraseSpace() : Unable to divide \"" << *text << "\" by \"\"\""
                  << std::endl;
        return false;
    }
    // One pass, in place, with the result of cutting at every "\"" and re-quoting every other
    // piece: quotes and quoted bytes stay, blanks and tabs outside them go.
    std::string& s = *text;
    std::size_t w = 0;
    bool quoted = false;
    for (std::size_t r = 0; r < s.size(); ++r) {
        char c = s[r];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            continue;
        }
        s[w++] = c;
    }
    s.resize(w);
    if (quoted) {
        // An unterminated section is closed at the end; a quote with nothing after it opens no
        // piece at all and goes.
        if (s.back() == '"') {
            s.pop_back();
        } else {
            s.push_back('"');
        }
    }
    return true;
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
