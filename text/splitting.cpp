#include "text/splitting.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using View = std::string_view;

// The number of "(" less the number of ")" in text, in one plain loop the compiler can vectorise.
long parenthesisBalance(View text) {
    long balance = 0;
    for (char c : text) balance += (c == '(') - (c == ')');
    return balance;
}

// cutViews for the one-character separators of the grammar: memchr jumps from one separator to
// the next, and the balance of "(" and ")" since the last cut grows by the stretch in between, so
// every byte is looked at once. A separator that does not cut counts like any other character.
template <typename Emit>
bool cutAtCharacter(View text, char separator, bool respectParentheses, Emit& emit) {
    const char* data = text.data();
    const std::size_t size = text.size();
    auto next = [&](std::size_t from) -> std::size_t {
        const void* found =
            from < size ? std::memchr(data + from, separator, size - from) : nullptr;
        return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - data)
                                : View::npos;
    };
    std::size_t p = next(0);
    // Most texts a recogniser is asked about hold no separator at all: one piece.
    if (p == View::npos) {
        if (size > 0) emit(text);
        return true;
    }
    std::size_t start = 0;
    if (p == 0) {
        if (size == 1) return false;
        start = 1;  // a leading separator is skipped
        p = next(1);
    }
    long balance = 0;  // of text[start, counted)
    std::size_t counted = start;
    for (; p != View::npos; p = next(p + 1)) {
        if (respectParentheses) {
            balance += parenthesisBalance(text.substr(counted, p - counted));
            counted = p;
            if (balance != 0) continue;
        }
        emit(text.substr(start, p - start));
        start = p + 1;
        counted = start;
        balance = 0;
    }
    if (start < size) emit(text.substr(start));
    return true;
}

// Cuts text at separator by the rules of devideStringByStringEx and hands each piece, as a view
// into text, to emit in order. False, before anything is emitted, when text is exactly a
// one-character separator.
template <typename Emit>
bool cutViews(View text, View separator, bool respectParentheses, Emit&& emit) {
    if (separator.size() == 1) return cutAtCharacter(text, separator[0], respectParentheses, emit);

    std::size_t start = 0;
    std::size_t p = text.find(separator);
    if (p == 0) {
        // A leading separator skips one character only, whatever the separator's length.
        if (text.size() <= 1) return false;
        start = 1;
        p = text.find(separator, 1);
    }

    // Running counts of "(" and ")" in text[start, counted), so that each candidate is tested
    // without recounting it from its beginning.
    std::size_t opens = 0;
    std::size_t closes = 0;
    std::size_t counted = start;
    for (; p != View::npos; p = text.find(separator, p + 1)) {
        // An occurrence that begins inside the separator of the previous cut cannot end a piece.
        if (p < start) continue;
        if (respectParentheses) {
            for (; counted < p; ++counted) {
                if (text[counted] == '(') ++opens;
                if (text[counted] == ')') ++closes;
            }
            if (opens != closes) continue;
        }
        emit(text.substr(start, p - start));
        start = p + separator.size();
        opens = 0;
        closes = 0;
        counted = start;
    }
    if (start < text.size()) emit(text.substr(start));
    return true;
}

bool onlyBlanks(View text) {
    for (char c : text) {
        if (c != ' ') return false;
    }
    return true;
}

}  // namespace

// What stands strictly between the first "(" and the last ")" of text when they enclose it, by
// the rules of pealParenthesis; text itself otherwise.
View insideParentheses(View text) {
    std::size_t open = text.find('(');
    std::size_t close = text.rfind(')');
    if (open == View::npos || close == View::npos) return text;
    if (close < open + 2) return text;
    if (!onlyBlanks(text.substr(0, open)) || !onlyBlanks(text.substr(close + 1))) return text;
    return text.substr(open + 1, close - open - 1);
}

bool devideStringByStringEx(const std::string* text, const std::string& separator, Pieces* pieces,
                            bool respectParentheses) {
    // Each piece is copied straight into the list: failure is known before the first piece.
    return cutViews(*text, separator, respectParentheses,
                    [pieces](View piece) { pieces->emplace_back(piece); });
}

bool devideStringByStringEx(const std::string* text, const char* separator, Pieces* pieces,
                            bool respectParentheses) {
    return cutViews(*text, separator, respectParentheses,
                    [pieces](View piece) { pieces->emplace_back(piece); });
}

bool devideStringIntoViews(std::string_view text, const char* separator, PieceViews* views,
                           bool respectParentheses) {
    return cutViews(text, separator, respectParentheses,
                    [views](View piece) { views->push_back(piece); });
}

int countPieces(std::string_view text, const char* separator, bool respectParentheses) {
    int count = 0;
    if (!cutViews(text, separator, respectParentheses, [&count](View) { ++count; })) return -1;
    return count;
}

int countString(const std::string* text, const std::string& target) {
    if (target.size() == 1) {
        return static_cast<int>(std::count(text->begin(), text->end(), target[0]));
    }
    int count = 0;
    for (std::size_t p = text->find(target); p != std::string::npos;
         p = text->find(target, p + 1)) {
        ++count;
    }
    return count;
}

int countString(const std::string* text, const char* target) {
    return countString(text, std::string(target));
}

void pealParenthesis(std::string* text) {
    View inside = insideParentheses(*text);
    if (inside.size() == text->size()) return;
    std::size_t from = static_cast<std::size_t>(inside.data() - text->data());
    text->erase(from + inside.size());
    text->erase(0, from);
}

namespace {

// The two levels of devideDevided, each statement's list handed to emit as views into text.
template <typename EmitList>
bool cutTwoLevels(View text, View first, View second, EmitList&& emit) {
    // Views rather than copies: only the final parts are ever copied out of the text.
    std::vector<View> cut;
    if (!cutViews(text, first, true, [&cut](View statement) { cut.push_back(statement); }))
        return false;
    PieceViews list;
    for (View statement : cut) {
        list.clear();
        if (!cutViews(insideParentheses(statement), second, true,
                      [&list](View part) { list.push_back(part); }))
            return false;
        emit(statement, list);
    }
    return true;
}

}  // namespace

bool devideDevided(const std::string* text, const std::string& first, const std::string& second,
                   PieceLists* statements) {
    return cutTwoLevels(*text, first, second, [statements](View, const PieceViews& parts) {
        statements->emplace_back(parts.begin(), parts.end());
    });
}

bool devideDevidedIntoViews(std::string_view text, const char* first, const char* second,
                            std::vector<StatementViews>* statements) {
    return cutTwoLevels(text, first, second, [statements](View whole, const PieceViews& parts) {
        statements->push_back(StatementViews{whole, parts});
    });
}

bool devideDevided(const std::string* text, const char* first, const char* second,
                   PieceLists* statements) {
    return devideDevided(text, std::string(first), std::string(second), statements);
}

void devideStringByA2B(const std::string* text, const std::string& a, const std::string& b,
                       Pieces* pieces) {
    std::size_t p = text->find(a);
    if (p == std::string::npos) {
        pieces->push_back(*text);
        return;
    }
    if (p > 0) pieces->push_back(text->substr(0, p));

    std::size_t start = p + a.size();
    bool seekingB = true;
    for (;;) {
        const std::string& sought = seekingB ? b : a;
        std::size_t q = text->find(sought, start);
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
