// RecordingPattern: a test stand-in for a pattern that makes no sound. It notes every grow, play,
// position and destruction in a Recording that several recorders share, so a test can see what a
// tree played, in which order and how often. Put recorders where an alias reference finds them
// (a song's sub-patterns, or a RecordingTable) and refer to them by name from the tree under test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "patterns/pattern.h"
#include "patterns/song.h"

struct Recording {
    std::vector<std::string> plays;      // recorder names, one per play, in order
    std::vector<std::string> deletions;  // recorder names, in the order they were destroyed

    // How often name was played.
    int count(const std::string& name) const;
};

class RecordingPattern : public Pattern {
public:
    RecordingPattern(const std::string& name, Recording* recording);  // recording is borrowed
    ~RecordingPattern() override;

    bool growTree() override;  // counts the call and answers growResult
    void play() override;      // notes the play, then runs onPlay when set
    void setPosition4Note(short angle, unsigned char distance) override;

    const std::string& recorderName() const { return name; }

    bool growResult = true;
    std::function<void()> onPlay;  // run after each play is noted, e.g. to raise the stop flag
    int grows = 0;
    int positions = 0;  // setPosition4Note calls
    short angle = 0;    // the last position received
    unsigned char distance = 0;

private:
    std::string name;
    Recording* recording;
};

// Owns alias records of recorders, which the expressions it grows find by name as a song's
// sub-patterns. For tests of patterns grown without a song.
class RecordingTable {
public:
    explicit RecordingTable(Recording* recording) : recording(recording) {}
    ~RecordingTable();
    RecordingTable(const RecordingTable&) = delete;
    RecordingTable& operator=(const RecordingTable&) = delete;

    // Adds a recorder under name (after any earlier one).
    RecordingPattern* add(const std::string& name);

    const std::list<Alies*>& getRecords() const { return records; }

private:
    Recording* recording;
    std::list<Alies*> records;
};

// Grows wrapper, made from text alone, as a song grows its "_main": its text read as an expression
// whose names are those of table's records (none without a table), its nodes made, then grown.
bool growAlone(Pattern* wrapper, const RecordingTable* table = nullptr);

// A fixture for trees grown from text in which the given names resolve to recorders.
class RecordedTreeTest : public ::testing::Test {
protected:
    explicit RecordedTreeTest(std::initializer_list<const char*> names);

    // Grows a root wrapper from text, as a song grows its "_main"; what growing printed goes to
    // *output when given.
    Pattern* grow(const std::string& text, std::string* output = nullptr);

    Recording recording;
    RecordingTable table;
    std::vector<RecordingPattern*> recorders;  // in the order of the names
    std::unique_ptr<Pattern> root;
    bool grown = false;  // what the root's growTree answered
};
