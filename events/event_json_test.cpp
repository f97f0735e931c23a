// The lines of the events file: valid JSON whatever bytes a name holds, with the fields of each
// kind under their names.
#include "events/event_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "mixer/scene_names.h"

namespace {

// Sends each name through the writer and back through a parser, both as a sound and as a song, so
// the two lookups are held to the same result.
TEST(EventJsonTest, NamesThatNeedEscapingParseBackToTheirBytesOrTheReplacementCharacter) {
    const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        std::string name;
        std::string parsed;
    };
    // The name with a zero byte gives its length, 8, since a string built from the bare literal
    // would end at "nul". In the last cases a sequence cut short becomes one replacement
    // character, while two bytes that can never start a character become two.
    const Case cases[] = {
        {"plain.wav", "plain.wav"},
        {"say \"hi\".wav", "say \"hi\".wav"},
        {"back\\slash.wav", "back\\slash.wav"},
        {"tab\there\nline\r.wav", "tab\there\nline\r.wav"},
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
        {"\x01\x1f\x7f.wav", "\x01\x1f\x7f.wav"},
        {"caf\xC3\xA9 \xE2\x99\xAA.wav", "caf\xC3\xA9 \xE2\x99\xAA.wav"},  // UTF-8 stays as it is
        {"latin1 caf\xE9.wav", "latin1 caf" + replacement + ".wav"},
        {"cut \xE2\x99", "cut " + replacement},
        {"\xFF\xFE", replacement + replacement},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneEvent note;
        note.kind = SceneEventKind::kRefused;
        note.refusal = NoteRefusal::kNoFreeChannel;
        note.name = sceneName(c.name);
        // Names song 0 anew in each round, so the song field shows this case's name and not the
        // last one's.
        nameSceneSong(0, c.name);
        note.song = 0;
        note.frame = 44100;
        const std::string line = eventJsonLine(note, EventLineClock{22050, nullptr});
        // A line feed inside a name must come out escaped, or one event would take up two lines of
        // the file.
        EXPECT_EQ(line.find('\n'), std::string::npos);
        // parse throws on malformed JSON, so this call also checks that the line is valid.
        const nlohmann::json parsed = nlohmann::json::parse(line);
        EXPECT_EQ(parsed["sound"].get<std::string>(), c.parsed);
        EXPECT_EQ(parsed["song"].get<std::string>(), c.parsed);
        EXPECT_EQ(parsed["event"], "refused");
        EXPECT_EQ(parsed["reason"], "No free channels available");
        // 44100 frames at 22050 a second.
        EXPECT_EQ(parsed["seconds"].get<double>(), 2.0);
    }
}

TEST(EventJsonTest, EveryKindNamesItselfAndANoteCarriesItsFields) {
    SceneEvent note;
    note.kind = SceneEventKind::kNote;
    note.song = 3;
    nameSceneSong(3, "birds");
    note.pass = 5;
    note.note = 2;
    note.name = sceneName("wav/warble.wav");
    note.angle = 300;
    note.distance = 60;
    note.frame = 11025;
    note.frames = 14332;
    const nlohmann::json line = nlohmann::json::parse(eventJsonLine(note, {22050, nullptr}));
    // The plain json type sorts its keys, so the expected text is in alphabetical order, not the
    // order in which the line was written. That pins the full set of fields and their values: one
    // added, lost or renamed fails here. The seconds are 11025 / 22050 = 0.5.
    EXPECT_EQ(line.dump(),
              "{\"angle\":300,\"distance\":60,\"event\":\"note\",\"frame\":11025,"
              "\"frames\":14332,\"note\":2,\"pass\":5,\"seconds\":0.5,"
              "\"song\":\"birds\",\"song_index\":3,\"sound\":\"wav/warble.wav\"}");

    const std::pair<SceneEventKind, const char*> kinds[] = {
        {SceneEventKind::kSongStart, "song_start"},
        {SceneEventKind::kSongEnd, "song_end"},
        {SceneEventKind::kReload, "reload"},
        {SceneEventKind::kControl, "control"},
        {SceneEventKind::kStreamStart, "stream_start"},
        {SceneEventKind::kStreamEnd, "stream_end"},
        {SceneEventKind::kDropped, "dropped"}};
    for (const auto& [kind, name] : kinds) {
        // A fresh event in each round, so nothing set for one kind carries over to the next.
        SceneEvent event;
        event.kind = kind;
        event.counts[0] = 9;
        const nlohmann::json parsed = nlohmann::json::parse(eventJsonLine(event, {22050, nullptr}));
        EXPECT_EQ(parsed["event"], name);
        // Frame and seconds are written before the switch on the kind, so they must appear even
        // for kinds that add no fields.
        EXPECT_TRUE(parsed.contains("frame") && parsed.contains("seconds")) << name;
    }
    SceneEvent dropped;
    dropped.kind = SceneEventKind::kDropped;
    dropped.counts[0] = 12;
    // The count of dropped records travels in counts[0].
    EXPECT_EQ(nlohmann::json::parse(eventJsonLine(dropped, {22050, nullptr}))["count"], 12);
}

}  // namespace
