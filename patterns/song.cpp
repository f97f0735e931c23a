#include "patterns/song.h"

#include <iostream>
#include <unordered_map>

#include "patterns/tree_check.h"
#include "text/console_lines.h"
#include "text/diagnostics.h"

namespace {

// The alias table, written by setAliasTable only.
std::list<Alies*> lst_table_alies;
std::list<Alies*>::iterator it_table_alies;

// Beside the table, each name's first record, so that a song with many sub-patterns does not
// pay a walk of the table per reference. Rebuilt with every change of the table, since
// setAliasTable is the table's only writer.
std::unordered_map<std::string, std::list<Alies*>::iterator> aliasIndex;

void rebuildAliasIndex() {
    aliasIndex.clear();
    for (it_table_alies = lst_table_alies.begin(); it_table_alies != lst_table_alies.end();
         ++it_table_alies) {
        // emplace keeps an existing entry: the first record written under a name wins.
        aliasIndex.emplace((*it_table_alies)->name, it_table_alies);
    }
}

// The name of the record that owns wrapper, for messages; its text when no record owns it.
std::string subpatternName(const std::list<Alies*>& records, const Pattern* wrapper) {
    for (const Alies* record : records) {
        if (record->pattern == wrapper) return record->name;
    }
    return wrapper->getName();
}

}  // namespace

Alies::Alies() : pattern(nullptr) {}

Alies::Alies(std::string* name, Pattern* pattern) : pattern(pattern), name(*name) {}

Alies::~Alies() { delete pattern; }

Song::Song() : loops(1) {}

Song::Song(std::string* name, Pattern* root, unsigned int loops) : loops(loops), songName(*name) {
    pattern = root;
}

Song::~Song() {
    // The root goes last, as the Alies part; destruction never follows an alias reference, so
    // the root's references to records deleted here are never touched.
    for (it_alies = lst_alies.begin(); it_alies != lst_alies.end(); ++it_alies) delete *it_alies;
    lst_alies.clear();
}

void Song::addSubpatterns(std::string* name, Pattern* pattern) {
    lst_alies.push_back(new Alies(name, pattern));
}

bool Song::growTree() {
    if (lst_alies.empty()) return false;
    setAliasTable(lst_alies);

    for (it_alies = lst_alies.begin(); it_alies != lst_alies.end(); ++it_alies) {
        Pattern* subpattern = (*it_alies)->pattern;
        // A record without a pattern has nothing to grow; references to it are not found.
        if (subpattern == nullptr) continue;
        if (!subpattern->growTree()) return false;
    }

    if (pattern == nullptr) return false;
    if (!pattern->growTree()) return false;

    // Positioning and playing recurse along the tree and through alias references, so the
    // tree must be free of reachable cycles and of bounded depth before either runs.
    TreeCheckResult check = checkTreeShape(pattern, kMaxTreeDepth);
    if (check.shape == TreeShape::kCycle) {
        const std::string name = subpatternName(lst_alies, check.cycleEntry);
        printLoadLine("sub-pattern \"" + name + "\" refers to itself");
        reportCause(check.cycleEntry->getPlace(),
                    "sub-pattern " + inQuotes(name) + " leads back to itself, so it never ends");
        return false;
    }
    if (check.shape == TreeShape::kTooDeep) {
        printLoadLine(treeTooDeepMessage());
        reportCause(pattern->getPlace(), "through its sub-patterns, _main nests more than " +
                                             std::to_string(kMaxTreeDepth) + " levels deep");
        return false;
    }
    return true;
}

void setAliasTable(const std::list<Alies*>& records) {
    lst_table_alies = records;
    rebuildAliasIndex();
}

Pattern* searchSongList(std::string* name) {
    auto found = aliasIndex.find(*name);
    if (found == aliasIndex.end()) {
        it_table_alies = lst_table_alies.end();
        return nullptr;
    }
    it_table_alies = found->second;
    return (*it_table_alies)->pattern;
}

std::vector<std::string_view> aliasTableNames() {
    std::vector<std::string_view> names;
    for (const Alies* record : lst_table_alies) names.push_back(record->name);
    return names;
}
