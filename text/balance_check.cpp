#include "text/balance_check.h"

#include <algorithm>
#include <vector>

namespace {

// A parenthesis or ";", at its offset in the file or in the cleaned text.
struct Mark {
    std::size_t offset;
    char c;
};

void addMarks(std::string_view text, std::size_t offset, std::vector<Mark>* marks) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(' || c == ')' || c == ';') marks->push_back(Mark{offset + i, c});
    }
}

// The fault among marks whose "(" outnumber their ")" (opensLeft) or the other way round.
ParenthesisFault faultAmong(const std::vector<Mark>& marks, bool opensLeft) {
    std::vector<std::size_t> open;  // the "(" not closed yet, outermost first
    for (const Mark& mark : marks) {
        if (mark.c == '(') {
            open.push_back(mark.offset);
        } else if (mark.c == ')') {
            if (open.empty()) return ParenthesisFault{mark.offset, false};
            open.pop_back();
        } else if (opensLeft && open.size() >= 2) {
            // A song's body holds its ";", so the outermost "(" may reach over one; any deeper
            // one reaching over a ";" is what was left open.
            return ParenthesisFault{open[1], true};
        }
    }
    if (!open.empty()) return ParenthesisFault{open.front(), true};
    return ParenthesisFault{kNoPlace, false};
}

bool onlyClosing(std::string_view code) {
    return code.find_first_not_of(" \t\r);") == std::string_view::npos;
}

}  // namespace

ParenthesisFault findParenthesisFault(std::string_view cleaned) {
    const long opens = static_cast<long>(std::count(cleaned.begin(), cleaned.end(), '('));
    const long closes = static_cast<long>(std::count(cleaned.begin(), cleaned.end(), ')'));
    if (opens == closes) return ParenthesisFault{kNoPlace, false};
    std::vector<Mark> marks;
    addMarks(cleaned, 0, &marks);
    return faultAmong(marks, opens > closes);
}

ParenthesisFault findParenthesisFaultInLines(std::string_view file) {
    std::vector<Mark> marks;  // of the current run of lines
    long balance = 0;
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t end = file.find('\n', start);
        if (end == std::string_view::npos) end = file.size();
        std::string_view code = file.substr(start, end - start);
        code = code.substr(0, code.find("//"));
        addMarks(code, start, &marks);
        for (char c : code) balance += (c == '(') - (c == ')');
        const std::size_t last = code.find_last_not_of(" \t\r");
        start = end + 1;
        if (last == std::string_view::npos) continue;
        if (code[last] != ';' && code[last] != '(') continue;

        // A run ends: a body's opening line, a body's closing line, or a run that balances.
        const long expected = code[last] == '(' ? 1 : onlyClosing(code) ? -1 : 0;
        if (balance != expected && expected == 0) {
            const ParenthesisFault fault = faultAmong(marks, balance > 0);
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
        const std::size_t quotes =
            static_cast<std::size_t>(std::count(line.begin(), line.end(), '"'));
        if (quotes % 2 == 1) return start + line.rfind('"');
        start = end + 1;
    }
    return kNoPlace;
}
