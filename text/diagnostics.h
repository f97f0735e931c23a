// The human diagnostics of a playlist: the cause of a start-up failure and the warnings about a
// playlist that starts but does not do what its author meant, each with its place. They are
// collected while the playlist is read, on the main thread, and printed on standard error only
// after start-up's line on standard output has ended, since a terminal would show them inside it.
//
// Readers report to the active log; with none active (tests of single parts, benchmarks, the
// fuzz target) a report is dropped, and diagnosticsWanted() lets costly checks be skipped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/source_map.h"

struct Diagnostic {
    bool warning;           // false: the cause of a failure
    std::size_t place;      // offset in the cleaned text, or kNoPlace
    std::size_t filePlace;  // offset in the file, for places found in the file itself
    std::string message;    // plain words, the song's name first when there is one
};

class DiagnosticLog {
public:
    // The song being read: later reports name it, until the next one.
    void beginSong(const std::string& name);
    void endSong();

    // The first cause reported is kept: the level that notices a fault first is the innermost.
    void cause(std::size_t place, const std::string& message);
    // Replaces the cause: a caller that knows better (a misspelt key behind a missing root).
    void overrideCause(std::size_t place, const std::string& message);
    void overrideCauseInFile(std::size_t filePlace, const std::string& message);
    void warning(std::size_t place, const std::string& message);

    bool hasCause() const { return haveCause; }
    const Diagnostic& failure() const { return causeEntry; }
    const std::vector<Diagnostic>& warnings() const { return warningEntries; }

private:
    std::string named(const std::string& message) const;

    std::string song;
    bool inSong = false;
    bool haveCause = false;
    Diagnostic causeEntry{false, kNoPlace, kNoPlace, ""};
    std::vector<Diagnostic> warningEntries;
};

// Makes log the active one for as long as the scope lives.
class DiagnosticScope {
public:
    explicit DiagnosticScope(DiagnosticLog* log);
    ~DiagnosticScope();
    DiagnosticScope(const DiagnosticScope&) = delete;
    DiagnosticScope& operator=(const DiagnosticScope&) = delete;

private:
    DiagnosticLog* saved;
};

// The active log, or null.
DiagnosticLog* diagnostics();
inline bool diagnosticsWanted() { return diagnostics() != nullptr; }

// Reports to the active log, if any.
void reportCause(std::size_t place, const std::string& message);
void reportWarning(std::size_t place, const std::string& message);

// "file:line:column: message", or "file: message" without a place; warnings say so after the
// place. The text's places are turned into the file's through map.
std::string formatDiagnostic(const Diagnostic& diagnostic, const std::string& fileName,
                             const SourceMap& map, const LineIndex& lines);

// A text for quoting in a message: long texts are cut, and bytes that would not show (a carriage
// return, a tab) are written as escapes.
std::string inQuotes(std::string_view text);

// The longest line a diagnostic on standard error may be: a hostile playlist's text would
// otherwise land there (and in a service's journal) whole, as one line.
constexpr std::size_t kLongestErrorLine = 400;

// line as it may go to standard error: a longer one keeps its first bytes and says how many
// were cut.
std::string errorLineExcerpt(std::string_view line);
