/*
 * Lets a test grow a tree from text and see what it played: recorders append their names to a
 * shared Recording when played and again when destroyed. growAlone parses a wrapper's text, builds
 * its nodes and then grows them, with names resolved through a table's records. The Recording is
 * borrowed throughout, so it must outlive the recorders that write to it.
 */
#include "tests/recording_pattern.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "grammar/expression_parser.h"
#include "patterns/tree_building.h"
#include "patterns/tree_costs.h"
#include "tests/capture_stdout.h"
#include "text/diagnostics.h"

int Recording::count(const std::string& name) const {
    return static_cast<int>(std::count(plays.begin(), plays.end(), name));
}

RecordingPattern::RecordingPattern(const std::string& name, Recording* recording)
    : name(name), recording(recording) {}

RecordingPattern::~RecordingPattern() { recording->deletions.push_back(name); }

bool RecordingPattern::growTree() {
    ++grows;
    return growResult;
}

void RecordingPattern::play() {
    recording->plays.push_back(name);
    // The play is noted first, so a callback that reads the recording already finds it counted.
    if (onPlay) onPlay();
}

void RecordingPattern::setPosition4Note(short angle, unsigned char distance) {
    ++positions;
    this->angle = angle;
    this->distance = distance;
}

RecordingTable::~RecordingTable() {
    for (Alies* record : records) delete record;
}

RecordingPattern* RecordingTable::add(const std::string& name) {
    RecordingPattern* recorder = new RecordingPattern(name, recording);
    std::string recordName = name;
    records.push_back(new Alies(&recordName, recorder));
    return recorder;
}

bool growAlone(Pattern* wrapper, const RecordingTable* table) {
    // The two lists are filled in step, so a name and its pattern share an index; the names are
    // only views, so the records must outlive the parse.
    std::vector<std::string_view> names;
    std::vector<Pattern*> subpatterns;
    if (table != nullptr) {
        for (const Alies* record : table->getRecords()) {
            names.push_back(record->name);
            subpatterns.push_back(record->pattern);
        }
    }
    const SubpatternNames known(std::move(names));
    TreeBudget budget = budgetForNewTrees();
    ExpressionParser parser(&known, &budget, diagnosticsWanted());
    const std::string text = wrapper->getName();
    buildTree(wrapper, parser.parse(text, wrapper->getPlace()), subpatterns);
    return wrapper->growTree();
}

RecordedTreeTest::RecordedTreeTest(std::initializer_list<const char*> names) : table(&recording) {
    for (const char* name : names) recorders.push_back(table.add(name));
}

Pattern* RecordedTreeTest::grow(const std::string& text, std::string* output) {
    std::string copy = text;
    // Destroys the root of an earlier call, so a pointer which that call returned is no longer
    // valid.
    root.reset(new Pattern(&copy));
    CaptureStdout out;
    grown = growAlone(root.get(), &table);
    if (output != nullptr) *output = out.text();
    return root.get();
}
