#include "text/balance_check.h"

#include <algorithm>
#include <vector>

ParenthesisFault findParenthesisFault(std::string_view cleaned) {
    const long opens = static_cast<long>(std::count(cleaned.begin(), cleaned.end(), '('));
    const long closes = static_cast<long>(std::count(cleaned.begin(), cleaned.end(), ')'));
    ParenthesisFault none{kNoPlace, false};
    if (opens == closes) return none;

    std::vector<std::size_t> open;  // the "(" not closed yet, outermost first
    for (std::size_t i = 0; i < cleaned.size(); ++i) {
        const char c = cleaned[i];
        if (c == '(') {
            open.push_back(i);
        } else if (c == ')') {
            if (open.empty()) return ParenthesisFault{i, false};
            open.pop_back();
        } else if (c == ';') {
            // A song's body holds its ";", so the outermost "(" may reach over one; any deeper
            // one reaching over a ";" is what was left open, when some "(" is unclosed at all.
            if (opens > closes && open.size() >= 2) {
                return ParenthesisFault{open[1], true};
            }
        }
    }
    if (!open.empty()) return ParenthesisFault{open.front(), true};
    return none;
}

namespace {

// A parenthesis or ";" of a run of lines, at its offset in the file.
struct Mark {
    std::size_t offset;
    char c;
};

// The fault of a run of lines that should balance by itself, when it does not.
ParenthesisFault faultInBalancedRun(const std::vector<Mark>& marks, bool opensLeft) {
    std::vector<std::size_t> open;
    for (const Mark& mark : marks) {
        if (mark.c == '(') {
            open.push_back(mark.offset);
        } else if (mark.c == ')') {
            if (open.empty()) return ParenthesisFault{mark.offset, false};
            open.pop_back();
        } else if (opensLeft && !open.empty()) {
            return ParenthesisFault{open.front(), true};  // a "(" reaching over the run's ";"
        }
    }
    if (!open.empty()) return ParenthesisFault{open.front(), true};
    return ParenthesisFault{kNoPlace, false};
}

bool onlyClosing(std::string_view code) {
    return code.find_first_not_of(" \t\r);") == std::string_view::npos;
}

}  // namespace

ParenthesisFault findParenthesisFaultInLines(std::string_view file) {
    std::vector<Mark> marks;  // of the current run
    std::string_view run;     // its code, the last line's at least
    long balance = 0;
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t end = file.find('\n', start);
        if (end == std::string_view::npos) end = file.size();
        std::string_view code = file.substr(start, end - start);
        code = code.substr(0, code.find("//"));
        for (std::size_t i = 0; i < code.size(); ++i) {
            const char c = code[i];
            if (c == '(' || c == ')' || c == ';') marks.push_back(Mark{start + i, c});
            balance += (c == '(') - (c == ')');
        }
        const std::size_t last = code.find_last_not_of(" \t\r");
        start = end + 1;
        if (last == std::string_view::npos) continue;
        run = code;
        if (code[last] != ';' && code[last] != '(') continue;

        // A run ends: a body's opening line, a body's closing line, or a balanced run.
        const bool opens = code[last] == '(';
        const bool closes = onlyClosing(run);
        const long expected = opens ? 1 : closes ? -1 : 0;
        if (balance != expected && expected == 0) {
            const ParenthesisFault fault = faultInBalancedRun(marks, balance > 0);
            if (fault.place != kNoPlace) return fault;
        }
        marks.clear();
        balance = 0;
    }
    return ParenthesisFault{kNoPlace, false};
}

std::size_t findUnclosedQuote(std::string_view file) {
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t end = file.find('\n', start);
        if (end == std::string_view::npos) end = file.size();
        std::string_view line = file.substr(start, end - start);
        line = line.substr(0, line.find("//"));
        const std::size_t quotes = static_cast<std::size_t>(std::count(line.begin(), line.end(), '"'));
        if (quotes % 2 == 1) return start + line.rfind('"');
        start = end + 1;
    }
    return kNoPlace;
}
