#include "text/splitting.h"

#include <cstddef>
#include <utility>

bool devideStringByStringEx(const std::string* text, const std::string& separator, Pieces* pieces,
                            bool respectParentheses) {
    const std::string::size_type length = text->size();
    std::string::size_type start = 0;
    std::string::size_type p = text->find(separator);
    if (p == 0) {
        // A leading separator skips one character only, whatever the separator's length.
        if (length <= 1) return false;
        start = 1;
        p = text->find(separator, 1);
    }

    // Running counts of "(" and ")" in the text from start up to counted, so that each candidate
    // is tested without recounting it from its beginning.
    std::size_t opens = 0;
    std::size_t closes = 0;
    std::string::size_type counted = start;
    for (; p != std::string::npos; p = text->find(separator, p + 1)) {
        // An occurrence that begins inside the separator of the previous cut cannot end a piece.
        if (p < start) continue;
        if (respectParentheses) {
            for (; counted < p; ++counted) {
                char c = (*text)[counted];
                if (c == '(') ++opens;
                if (c == ')') ++closes;
            }
            if (opens != closes) continue;
        }
        pieces->push_back(text->substr(start, p - start));
        start = p + separator.size();
        opens = 0;
        closes = 0;
        counted = start;
    }
    if (start < length) pieces->push_back(text->substr(start));
    return true;
}

bool devideStringByStringEx(const std::string* text, const char* separator, Pieces* pieces,
                            bool respectParentheses) {
    return devideStringByStringEx(text, std::string(separator), pieces, respectParentheses);
}

int countString(const std::string* text, const std::string& target) {
    int count = 0;
    for (std::string::size_type p = text->find(target); p != std::string::npos;
         p = text->find(target, p + 1)) {
        ++count;
    }
    return count;
}

int countString(const std::string* text, const char* target) {
    return countString(text, std::string(target));
}

// True when text[from, to) holds nothing but blanks.
static bool onlyBlanks(const std::string& text, std::string::size_type from,
                       std::string::size_type to) {
    for (std::string::size_type i = from; i < to; ++i) {
        if (text[i] != ' ') return false;
    }
    return true;
}

void pealParenthesis(std::string* text) {
    std::string::size_type open = text->find('(');
    std::string::size_type close = text->rfind(')');
    if (open == std::string::npos || close == std::string::npos) return;
    if (close < open + 2) return;
    if (!onlyBlanks(*text, 0, open) || !onlyBlanks(*text, close + 1, text->size())) return;
    text->erase(close);
    text->erase(0, open + 1);
}

bool devideDevided(const std::string* text, const std::string& first, const std::string& second,
                   PieceLists* statements) {
    Pieces cut;
    if (!devideStringByStringEx(text, first, &cut, true)) return false;
    for (std::string& statement : cut) {
        // The statement is a copy already, so it may be peeled in place.
        pealParenthesis(&statement);
        Pieces parts;
        if (!devideStringByStringEx(&statement, second, &parts, true)) return false;
        statements->push_back(std::move(parts));
    }
    return true;
}

bool devideDevided(const std::string* text, const char* first, const char* second,
                   PieceLists* statements) {
    return devideDevided(text, std::string(first), std::string(second), statements);
}

void devideStringByA2B(const std::string* text, const std::string& a, const std::string& b,
                       Pieces* pieces) {
    std::string::size_type p = text->find(a);
    if (p == std::string::npos) {
        pieces->push_back(*text);
        return;
    }
    if (p > 0) pieces->push_back(text->substr(0, p));

    std::string::size_type start = p + a.size();
    bool seekingB = true;
    for (;;) {
        const std::string& sought = seekingB ? b : a;
        std::string::size_type q = text->find(sought, start);
        if (q == std::string::npos) break;
        pieces->push_back(text->substr(start, q - start));
        start = q + sought.size();
        seekingB = !seekingB;
    }
    if (start < text->size()) pieces->push_back(text->substr(start));
}

void devideStringByA2B(const std::string* text, const char* a, const char* b, Pieces* pieces) {
    devideStringByA2B(text, std::string(a), std::string(b), pieces);
}
