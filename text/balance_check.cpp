#include "text/balance_check.h"

#include <algorithm>
#include <vector>

ParenthesisFault findParenthesisFault(std::string_view cleaned) {
    const long opens = static_cast<long>(std::count(cleaned.begin(), cleaned.end(), '('));
    const long closes = static_cast<long>(std::count(cleaned.begin(), cleaned.end(), ')'));
    ParenthesisFault none{kNoPlace, false, 0};
    if (opens == closes) return none;

    std::vector<std::size_t> open;  // the "(" not closed yet, outermost first
    std::size_t statement = 0;
    for (std::size_t i = 0; i < cleaned.size(); ++i) {
        const char c = cleaned[i];
        if (c == '(') {
            open.push_back(i);
        } else if (c == ')') {
            if (open.empty()) return ParenthesisFault{i, false, statement};
            open.pop_back();
        } else if (c == ';') {
            // A song's body holds its ";", so the outermost "(" may reach over one; any deeper
            // one reaching over a ";" is what was left open, when some "(" is unclosed at all.
            if (opens > closes && open.size() >= 2) {
                return ParenthesisFault{open[1], true, statement};
            }
            if (open.empty()) statement = i + 1;
        }
    }
    if (!open.empty()) return ParenthesisFault{open.front(), true, statement};
    return none;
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
