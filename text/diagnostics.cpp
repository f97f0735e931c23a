/*
 * Collects one cause of failure and a list of warnings, and turns them into printable lines. A
 * DiagnosticScope makes a log active; reportCause and reportWarning pass reports to it, and the
 * log puts the current song's name in front. formatDiagnostic later resolves a report's place to
 * line and column. inQuotes and errorLineExcerpt keep long text short.
 */
#include "text/diagnostics.h"

#include <cstdio>

namespace {

// Shared without a lock, so scopes and reports belong on one thread.
DiagnosticLog* activeLog = nullptr;

// Longest text quoted in a message before it is cut.
constexpr std::size_t kQuotedLength = 40;

}  // namespace

void DiagnosticLog::beginSong(const std::string& name) {
    song = name;
    inSong = true;
}

void DiagnosticLog::endSong() { inSong = false; }

std::string DiagnosticLog::named(const std::string& message) const {
    return inSong ? "song " + inQuotes(song) + ": " + message : message;
}

void DiagnosticLog::cause(std::size_t place, const std::string& message) {
    if (haveCause) return;
    overrideCause(place, message);
}

void DiagnosticLog::overrideCause(std::size_t place, const std::string& message) {
    haveCause = true;
    causeEntry = Diagnostic{false, place, kNoPlace, named(message)};
}

// The message is stored without the song's name, and place stays kNoPlace because a file offset
// needs no mapping.
void DiagnosticLog::overrideCauseInFile(std::size_t filePlace, const std::string& message) {
    haveCause = true;
    causeEntry = Diagnostic{false, kNoPlace, filePlace, message};
}

void DiagnosticLog::warning(std::size_t place, const std::string& message) {
    warningEntries.push_back(Diagnostic{true, place, kNoPlace, named(message)});
}

// The previous log is put back by the destructor, so scopes may nest but must end in reverse
// order.
DiagnosticScope::DiagnosticScope(DiagnosticLog* log) : saved(activeLog) { activeLog = log; }

DiagnosticScope::~DiagnosticScope() { activeLog = saved; }

DiagnosticLog* diagnostics() { return activeLog; }

void reportCause(std::size_t place, const std::string& message) {
    if (activeLog != nullptr) activeLog->cause(place, message);
}

void reportWarning(std::size_t place, const std::string& message) {
    if (activeLog != nullptr) activeLog->warning(place, message);
}

std::string formatDiagnostic(const Diagnostic& diagnostic, const std::string& fileName,
                             const SourceMap& map, const LineIndex& lines) {
    // A file offset is used as it is; a cleaned-text place goes through map first.
    std::size_t offset = diagnostic.filePlace;
    if (offset == kNoPlace) offset = map.fileOffset(diagnostic.place);
    std::string line = fileName;
    if (offset != kNoPlace) {
        const LineColumn at = lines.at(offset);
        line += ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
    }
    line += diagnostic.warning ? ": warning: " : ": ";
    return line + diagnostic.message;
}

std::string inQuotes(std::string_view text) {
    std::string shown = "\"";
    const bool cut = text.size() > kQuotedLength;
    for (char c : text.substr(0, cut ? kQuotedLength : text.size())) {
        // Unsigned, because where char is signed a UTF-8 byte such as 0xc3 would be negative, pass
        // the < 0x20 test and be escaped.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            shown += '\\';
            shown.push_back(c);
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        } else {
            shown.push_back(c);
        }
    }
    return shown + (cut ? "...\"" : "\"");
}

std::string errorLineExcerpt(std::string_view line) {
    if (line.size() <= kLongestErrorLine) return std::string(line);
    const std::string tail = " ... (" + std::to_string(line.size()) + " bytes in all)";
    // The tail counts towards the limit: for 401 bytes it takes 23, so 377 are kept and the result
    // is exactly 400.
    return std::string(line.substr(0, kLongestErrorLine - tail.size())) + tail;
}
