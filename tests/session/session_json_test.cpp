/*
 * Tests the JSON form of a session log from both sides: SessionDoc::decode on text put together by
 * hand, and SessionDoc::encoded on documents filled in by hand or by SessionFamily. Many cases
 * start from a pair that must stay in step: document() builds the text of a full log, and
 * expectedDocument() builds the value it must read as. A test then drops or replaces one key, or
 * edits the text itself, and compares the result with the expected value, the failure text or the
 * problem kind. Several writing tests look for exact text and decode it again, so format and round
 * trip are checked together. The random tests use fixed seeds, so a failing case comes back on the
 * next run.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

#include "session/session_doc.h"
#include "session_fixtures.h"

namespace tallyhive {
namespace {

// The ids are in upper case because that is how they are written back; the exact-text comparisons
// and the lower-case test both rely on it.
constexpr const char* sessionId = "6BA7B810-9DAD-11D1-80B4-00C04FD430C8";
constexpr const char* cameraId = "0E5A3C2B-1D4F-4A6B-8C7D-9E0F1A2B3C4D";
constexpr const char* eventId = "F47AC10B-58CC-4372-A567-0E02B2C3D479";
// Differs from eventId in the last digit only, so a reader that mixed the two up would be caught
// by comparing whole ids.
constexpr const char* markerId = "F47AC10B-58CC-4372-A567-0E02B2C3D47A";

// Adds the quotes and escapes nothing, so it suits ids and plain words but not text holding a
// quote, a backslash or a control character.
std::string quoted(const char* text) { return std::string("\"") + text + "\""; }

// One JSON object as key and raw value pairs, so that a test can drop or replace one key.
using Fields = std::vector<std::pair<std::string, std::string>>;

// Joins the pairs in the order given, without sorting, escaping or checking them. That is what
// lets a test pass in a wrong type, broken JSON or even a second key inside a value.
std::string object(const Fields& fields) {
    std::string text = "{";
    for (const auto& [key, value] : fields) {
        // The text holds just the opening brace before the first pair, so its size is 1 and no
        // comma is added; from the second pair on it is longer.
        if (text.size() > 1) text += ',';
        text += "\"" + key + "\":" + value;
    }
    return text + "}";
}

// Values are raw JSON, so texts carry their own quotes. Change one here and the camera in
// expectedDocument() must change with it. The keys stand in sorted order, as encoded() writes
// them.
Fields cameraFields() {
    return {{"address", "\"AA:BB\""},      {"id", quoted(cameraId)},  {"kind", "\"recorder\""},
            {"link", "\"wifi\""},          {"model", "\"FX6\""},      {"name", "\"CAM A\""},
            {"note", "\"spare\""},         {"ownerID", "\"PHONE-1\""}, {"ownerName", "\"Ann\""},
            {"removed", "true"},           {"updatedAt", "5.5"}};
}

// The cameraID is that of the one camera above, so this id occurs twice in the full text. The
// values must match the event in expectedDocument().
Fields eventFields() {
    return {{"at", "1700000010.04"}, {"cameraID", quoted(cameraId)}, {"id", quoted(eventId)},
            {"kind", "\"tcScan\""},  {"label", "\"L\""},             {"timecode", "\"10:00:00;02\""}};
}

// Gives {"ntsc":true,"timebase":30} through object(). The test for unknown keys searches for
// exactly that text, so the order and the values matter there too.
Fields fpsFields() { return {{"ntsc", "true"}, {"timebase", "30"}}; }

// Names the object whose key document() edits. It is needed because the same key, such as "id" or
// "kind", occurs in more than one of them.
enum class Where { session, camera, event, fps };

// The full document, with `key` of `where` dropped (no value) or replaced.
std::string document(Where where = Where::session, const std::string& key = "",
                     std::optional<std::string> value = std::nullopt) {
    // Called once for each of the four objects, on a copy of its fields, and changes only the one
    // `where` names. With the default empty key nothing matches, so document() without arguments
    // gives the whole log.
    auto edit = [&](Fields fields, Where mine) {
        if (mine != where) return fields;
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            if (it->first != key) continue;
            // No value erases the pair, while a value of "null" keeps the key and writes a null.
            // The two are separate cases for a reader, and the key table below tries both.
            if (value)
                it->second = *value;
            else
                fields.erase(it);
            // Erasing makes the iterator invalid, so the loop has to end here. Each key stands
            // once in these lists, so there is nothing more to find.
            break;
        }
        return fields;
    };
    // The inner objects are turned into text first and the session's own edit comes last.
    // Replacing "cameras", "events" or "fps" at session level therefore swaps the whole array or
    // object for the given text.
    Fields session = {{"cameras", "[" + object(edit(cameraFields(), Where::camera)) + "]"},
                      {"endedAt", "1700003600.5"},
                      {"endedForAll", "1700003601"},
                      {"events", "[" + object(edit(eventFields(), Where::event)) + "]"},
                      {"fps", object(edit(fpsFields(), Where::fps))},
                      {"id", quoted(sessionId)},
                      {"name", "\"Day 1\""},
                      {"ownerID", "\"MAC-1\""},
                      {"startedAt", "1700000000"},
                      {"zone", "3600"}};
    return object(edit(session, Where::session));
}

// The value document() reads as when nothing is edited. Fields that have a default hold something
// else here, such as 30 ntsc against 25, or removed as true against false, so a field that reading
// skipped shows up in the comparison.
SessionDoc expectedDocument() {
    SessionDoc doc;
    doc.id = uuidOf(sessionId);
    doc.name = "Day 1";
    doc.fps = {30, true};
    doc.startedAt = 1700000000;
    doc.endedAt = 1700003600.5;
    doc.zone = 3600;
    doc.ownerID = "MAC-1";
    doc.endedForAll = 1700003601;
    // Filled by position, and several neighbours are strings. If the members of Camera change
    // their order, this can still compile with the texts in the wrong fields.
    doc.cameras = {Camera{uuidOf(cameraId), Camera::Kind::recorder, "CAM A", "FX6", Camera::Link::wifi, "AA:BB",
                          "PHONE-1", "Ann", "spare", true, 5.5}};
    doc.events = {SyncEvent{uuidOf(eventId), uuidOf(cameraId), SyncEvent::Kind::tcScan, 1700000010.04, "10:00:00;02", "L"}};
    return doc;
}

// Turns the outcome into text, so that a test can compare it directly. Input that reads gives
// "(decoded)", which matches none of the expected reasons. Only SessionDecodeError is caught;
// another kind of exception leaves the function and fails the test that called it.
std::string decodeFailure(const std::string& json) {
    try {
        SessionDoc::decode(json);
    } catch (const SessionDecodeError& error) {
        return error.what();
    }
    return "(decoded)";
}

TEST(SessionJson, ReadsEveryField) { EXPECT_EQ(SessionDoc::decode(document()), expectedDocument()); }

// Compares the whole output, so key order, the absence of blanks, the escaping and the number
// format are all fixed at once. A change to any of them has to be made in this text too.
TEST(SessionJson, WritesCompactWithSortedKeys) {
    SessionDoc doc = expectedDocument();
    doc.name = "Day 1 / \"B\"";
    // A marker with neither camera nor timecode: the two keys must be left out, not written as
    // null. Its whole-second time must come out as 1700000020, without a fraction.
    doc.events.push_back(SyncEvent{uuidOf(markerId), std::nullopt, SyncEvent::Kind::marker, 1700000020, std::nullopt,
                                   "Take 3/4"});
    const std::string expected =
        R"({"cameras":[{"address":"AA:BB","id":"0E5A3C2B-1D4F-4A6B-8C7D-9E0F1A2B3C4D","kind":"recorder","link":"wifi",)"
        R"("model":"FX6","name":"CAM A","note":"spare","ownerID":"PHONE-1","ownerName":"Ann","removed":true,)"
        R"("updatedAt":5.5}],"endedAt":1700003600.5,"endedForAll":1700003601,"events":[{"at":1700000010.04,)"
        R"("cameraID":"0E5A3C2B-1D4F-4A6B-8C7D-9E0F1A2B3C4D","id":"F47AC10B-58CC-4372-A567-0E02B2C3D479",)"
        R"("kind":"tcScan","label":"L","timecode":"10:00:00;02"},{"at":1700000020,)"
        R"("id":"F47AC10B-58CC-4372-A567-0E02B2C3D47A","kind":"marker","label":"Take 3\/4"}],)"
        R"("fps":{"ntsc":true,"timebase":30},"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8",)"
        R"("name":"Day 1 \/ \"B\"","ownerID":"MAC-1","startedAt":1700000000,"zone":3600})";
    EXPECT_EQ(doc.encoded(), expected);
    // Encoding twice must give the same bytes; one call may leave nothing behind that changes the
    // next.
    EXPECT_EQ(doc.encoded(), doc.encoded());
    EXPECT_EQ(SessionDoc::decode(expected), doc);
}

// Shows which keys are written even when there is nothing to say: both arrays, the frame rate, the
// id, the name and the start. Optional values that are not set leave no key at all.
TEST(SessionJson, EmptySessionWritesOnlyWhatIsAlwaysWritten) {
    SessionDoc doc;
    doc.id = uuidOf(sessionId);
    const std::string expected = R"({"cameras":[],"events":[],"fps":{"ntsc":false,"timebase":25},)"
                                 R"("id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"","startedAt":0})";
    EXPECT_EQ(doc.encoded(), expected);
    SessionDoc read = SessionDoc::decode(expected);
    EXPECT_EQ(read, doc);
    // A log without a zone stays without one after reading, and only timeZone() falls back to the
    // device. Filling in the device's offset while reading would make the log differ from what was
    // written.
    EXPECT_FALSE(read.zone);
    EXPECT_TRUE(read.timeZone().isDevice());
}

// The zone is an offset in seconds, so -18000 is five hours behind. An offset that is too large
// does not fail: 100000 is more than 27 hours, and timeZone() then answers with the device's zone.
TEST(SessionJson, ZoneGivesTheSessionTimeZoneWhenSuchAZoneExists) {
    SessionDoc doc;
    doc.zone = -18000;
    EXPECT_FALSE(doc.timeZone().isDevice());
    EXPECT_EQ(doc.timeZone().offsetAt(1700000000), -18000);
    doc.zone = 100000;  // beyond 18 hours: no such zone
    EXPECT_TRUE(doc.timeZone().isDevice());
}

// What reading does when a key is missing or null, key by key: fail naming the key, or read the
// rest of the document as before with that one field at its default.
TEST(SessionJson, KeyTableMissingOrNull) {
    using Reset = std::function<void(SessionDoc&)>;
    // A row has either a path or a reset. The loop calls reset only when path is null, so an
    // optional key must come with a function; an empty one would throw when called.
    struct Row {
        Where where;
        const char* key;
        const char* path;  // as named in the failure; null when the key may be left out
        Reset reset;       // what the field reads as then
    };
    // A new key in the document needs a row here as well as an entry in the field lists above.
    // Paths give the array index, as in cameras[0].link, because that is how the failure text
    // names the place.
    const Row rows[] = {
        {Where::session, "cameras", "cameras", {}},
        {Where::session, "endedAt", nullptr, [](SessionDoc& d) { d.endedAt.reset(); }},
        {Where::session, "endedForAll", nullptr, [](SessionDoc& d) { d.endedForAll.reset(); }},
        {Where::session, "events", "events", {}},
        {Where::session, "fps", "fps", {}},
        {Where::session, "id", "id", {}},
        {Where::session, "name", "name", {}},
        {Where::session, "ownerID", nullptr, [](SessionDoc& d) { d.ownerID.reset(); }},
        {Where::session, "startedAt", "startedAt", {}},
        {Where::session, "zone", nullptr, [](SessionDoc& d) { d.zone.reset(); }},  // not the device's offset
        {Where::camera, "address", nullptr, [](SessionDoc& d) { d.cameras[0].address = ""; }},
        {Where::camera, "id", "cameras[0].id", {}},
        {Where::camera, "kind", nullptr, [](SessionDoc& d) { d.cameras[0].kind = Camera::Kind::camera; }},
        {Where::camera, "link", "cameras[0].link", {}},
        {Where::camera, "model", nullptr, [](SessionDoc& d) { d.cameras[0].model = ""; }},
        {Where::camera, "name", "cameras[0].name", {}},
        {Where::camera, "note", nullptr, [](SessionDoc& d) { d.cameras[0].note = ""; }},
        {Where::camera, "ownerID", nullptr, [](SessionDoc& d) { d.cameras[0].ownerID = ""; }},
        {Where::camera, "ownerName", nullptr, [](SessionDoc& d) { d.cameras[0].ownerName = ""; }},
        {Where::camera, "removed", nullptr, [](SessionDoc& d) { d.cameras[0].removed = false; }},
        {Where::camera, "updatedAt", nullptr, [](SessionDoc& d) { d.cameras[0].updatedAt = 0; }},
        {Where::event, "at", "events[0].at", {}},
        {Where::event, "cameraID", nullptr, [](SessionDoc& d) { d.events[0].cameraID.reset(); }},
        {Where::event, "id", "events[0].id", {}},
        {Where::event, "kind", "events[0].kind", {}},
        {Where::event, "label", nullptr, [](SessionDoc& d) { d.events[0].label.reset(); }},
        {Where::event, "timecode", nullptr, [](SessionDoc& d) { d.events[0].timecode.reset(); }},
        {Where::fps, "ntsc", "fps.ntsc", {}},
        {Where::fps, "timebase", "fps.timebase", {}},
    };
    for (const Row& row : rows) {
        // The first pass has no value and drops the key, the second writes null in its place. Both
        // must end the same way for a given row.
        for (std::optional<std::string> value : {std::optional<std::string>{}, std::optional<std::string>{"null"}}) {
            std::string json = document(row.where, row.key, value);
            std::string label = std::string(row.key) + (value ? " null" : " missing");
            // The whole message is compared, not a part of it. For "ntsc" it has to be: Not a
            // session log: "fps.ntsc" is missing or null.
            if (row.path) {
                EXPECT_EQ(decodeFailure(json), "Not a session log: \"" + std::string(row.path) + "\" is missing or null")
                    << label;
            } else {
                // Starting from the full document and resetting one field also proves that the
                // other fields were read as before, and not lost together with the missing one.
                SessionDoc expected = expectedDocument();
                row.reset(expected);
                EXPECT_EQ(SessionDoc::decode(json), expected) << label;
            }
        }
    }
}

// Of a camera's keys, id, link and name are required. The other eight may be absent when read but
// are written all the same, unlike the optional keys of the session and of an event, which are
// left out when not set.
TEST(SessionJson, CameraWithOnlyItsRequiredKeysReadsDefaultsAndWritesAllElevenKeys) {
    std::string json = std::string(R"({"cameras":[{"id":")") + cameraId +
                       R"(","link":"scan","name":"B"}],"events":[],"fps":{"ntsc":false,"timebase":25},"id":")" +
                       sessionId + R"(","name":"","startedAt":0})";
    SessionDoc doc = SessionDoc::decode(json);
    Camera expected;
    expected.id = uuidOf(cameraId);
    expected.name = "B";
    expected.link = Camera::Link::scan;
    ASSERT_EQ(doc.cameras.size(), 1u);
    EXPECT_EQ(doc.cameras[0], expected);
    // The searched text runs from the camera's opening brace to its closing one, so an extra,
    // missing or misplaced key makes the search fail.
    EXPECT_NE(doc.encoded().find(std::string(R"({"address":"","id":")") + cameraId +
                                 R"(","kind":"camera","link":"scan","model":"","name":"B","note":"","ownerID":"",)"
                                 R"("ownerName":"","removed":false,"updatedAt":0})"),
              std::string::npos)
        << doc.encoded();
}

// Searching the whole output is enough, since a camera writes its own id under "id" and only an
// event uses the key "cameraID".
TEST(SessionJson, EventWithoutCameraIsWrittenWithoutTheKey) {
    SessionDoc doc = SessionDoc::decode(document(Where::event, "cameraID"));
    EXPECT_FALSE(doc.events[0].cameraID);
    EXPECT_EQ(doc.encoded().find("cameraID"), std::string::npos);
}

// Each text is read into its value and must come out as the same text. A new value of one of these
// enumerations needs an entry here, since nothing makes the lists complete by themselves.
TEST(SessionJson, EnumerationTextsEachWay) {
    // The first entry names std::pair and so sets the element type; the entries after it can then
    // be plain braces.
    for (auto [text, kind] : {std::pair{"camera", Camera::Kind::camera}, {"recorder", Camera::Kind::recorder}}) {
        SessionDoc doc = SessionDoc::decode(document(Where::camera, "kind", quoted(text)));
        EXPECT_EQ(doc.cameras[0].kind, kind);
        EXPECT_NE(doc.encoded().find(std::string("\"kind\":\"") + text + "\""), std::string::npos);
    }
    for (auto [text, link] : {std::pair{"bluetooth", Camera::Link::bluetooth}, {"wifi", Camera::Link::wifi},
                              {"scan", Camera::Link::scan}}) {
        SessionDoc doc = SessionDoc::decode(document(Where::camera, "link", quoted(text)));
        EXPECT_EQ(doc.cameras[0].link, link);
        EXPECT_NE(doc.encoded().find(std::string("\"link\":\"") + text + "\""), std::string::npos);
    }
    // Cameras and events both have a key "kind", but their texts do not overlap. Finding
    // "kind":"recStart" in the output therefore can only come from the event.
    for (auto [text, kind] : {std::pair{"recStart", SyncEvent::Kind::recStart}, {"recStop", SyncEvent::Kind::recStop},
                              {"tcScan", SyncEvent::Kind::tcScan}, {"marker", SyncEvent::Kind::marker},
                              {"linkLost", SyncEvent::Kind::linkLost}}) {
        SessionDoc doc = SessionDoc::decode(document(Where::event, "kind", quoted(text)));
        EXPECT_EQ(doc.events[0].kind, kind);
        EXPECT_NE(doc.encoded().find(std::string("\"kind\":\"") + text + "\""), std::string::npos);
    }
}

// Each input breaks one thing, and the message must name the key and what is wrong with it.
// Reading gives no partial log: one bad field deep inside an event refuses the whole document.
TEST(SessionJson, ReadingFailsWholeWithAReason) {
    struct Row {
        std::string json;
        // Only a part of the message is compared, so that rows can leave out details such as the
        // position of a syntax error.
        std::string reason;  // what the message holds
    };
    // The smallest log that reads, with raw text added before its closing brace. The extra text
    // has to bring its own leading comma; what is added after the returned text lands behind the
    // object instead.
    auto session = [&](const std::string& extra) {
        return std::string(R"({"cameras":[],"events":[],"fps":{"ntsc":false,"timebase":25},"id":")") + sessionId +
               R"(","name":"","startedAt":0)" + extra + "}";
    };
    // The limits for whole numbers are tried from just outside. For example, 9223372036854775808
    // is one above the largest int64_t and is out of range, while 9007199254740994.0 fits the type
    // but is written with a fraction and lies above 2^53. Numbers too large for a double, such as
    // 1e400, already fail as JSON, before any field is looked at.
    const Row rows[] = {
        {"", "not readable JSON"},
        {"   ", "not readable JSON"},
        {"{", "not readable JSON"},
        {"[]", "the data is not a JSON object"},
        {"\"text\"", "the data is not a JSON object"},
        {"{}", "the object holds none of a session log's fields"},
        {session("") + "x", "not readable JSON"},               // bytes after the object
        {session("") + "{}", "not readable JSON"},              // a second object
        {session("") + std::string(1, '\0'), "not readable JSON"},  // a stray NUL
        {session(",\"name\":\"again\""), "\"name\" appears twice"},
        {document(Where::event, "kind", "\"stop\""), "\"events[0].kind\" is not a known kind of event"},
        {document(Where::event, "kind", "\"RecStart\""), "\"events[0].kind\" is not a known kind of event"},
        {document(Where::camera, "kind", "\"drone\""), "\"cameras[0].kind\" is not \"camera\" or \"recorder\""},
        {document(Where::camera, "link", "\"usb\""), "\"cameras[0].link\" is not \"bluetooth\", \"wifi\" or \"scan\""},
        {document(Where::camera, "link", "\"\""), "\"cameras[0].link\" is not"},
        {document(Where::camera, "removed", "\"yes\""), "\"cameras[0].removed\" is not true or false"},
        {document(Where::camera, "removed", "1"), "\"cameras[0].removed\" is not true or false"},
        {document(Where::camera, "updatedAt", "\"5\""), "\"cameras[0].updatedAt\" is not a number"},
        {document(Where::camera, "name", "5"), "\"cameras[0].name\" is not a text"},
        {document(Where::camera, "id", "\"not-a-uuid\""), "\"cameras[0].id\" is not a UUID"},
        {document(Where::event, "cameraID", "\"123\""), "\"events[0].cameraID\" is not a UUID"},
        {document(Where::event, "id", "42"), "\"events[0].id\" is not a text"},
        {document(Where::event, "at", "true"), "\"events[0].at\" is not a number"},
        {document(Where::session, "id", "\"6BA7B810-9DAD-11D1-80B4-00C04FD430C8 \""), "\"id\" is not a UUID"},
        {document(Where::session, "name", "[]"), "\"name\" is not a text"},
        {document(Where::session, "cameras", "{}"), "\"cameras\" is not an array"},
        {document(Where::session, "events", "[1]"), "\"events[0]\" is not an object"},
        {document(Where::session, "cameras", "[null]"), "\"cameras[0]\" is not an object"},
        {document(Where::session, "fps", "25"), "\"fps\" is not an object"},
        {document(Where::fps, "ntsc", "0"), "\"fps.ntsc\" is not true or false"},
        {document(Where::fps, "timebase", "25.5"), "\"fps.timebase\" is not a whole number"},
        {document(Where::fps, "timebase", "\"25\""), "\"fps.timebase\" is not a number"},
        {document(Where::session, "zone", "1.5"), "\"zone\" is not a whole number"},
        {document(Where::session, "zone", "1e-2"), "\"zone\" is not a whole number"},
        {document(Where::session, "zone", "9223372036854775808"), "\"zone\" is out of range"},
        {document(Where::session, "zone", "1e17"), "\"zone\" is out of range"},
        {document(Where::session, "zone", "9007199254740994.0"), "\"zone\" is out of range"},
        {document(Where::session, "zone", "-9223372036854775809"), "not readable JSON"},
        {document(Where::session, "zone", "1e400"), "not readable JSON"},
        {document(Where::session, "startedAt", "1e400"), "not readable JSON"},
        {document(Where::session, "startedAt", "-1e400"), "not readable JSON"},
        {document(Where::session, "startedAt", "18446744073709551616"), "not readable JSON"},
        {document(Where::session, "startedAt", "NaN"), "not readable JSON"},
        {document(Where::session, "startedAt", "01"), "not readable JSON"},
        {document(Where::session, "name", "\"\xFF\""), "not readable JSON"},          // not UTF-8
        {document(Where::session, "name", "\"\xC0\xAF\""), "not readable JSON"},      // overlong form
        {document(Where::session, "name", "\"\\ud800\""), "not readable JSON"},       // lone surrogate
        {document(Where::session, "name", "\"tab\there\""), "not readable JSON"},     // raw control character
        {document(Where::session, "name", "\"\\x41\""), "not readable JSON"},         // no such escape
        {session(",\"extra\":" + std::string(5000, '[') + std::string(5000, ']')), "not readable JSON"},  // too deep
        {session(",\"extra\":[1,]"), "not readable JSON"},  // broken JSON inside an ignored key still fails
        {session(",\"extra\":tru"), "not readable JSON"},
    };
    for (const Row& row : rows) {
        std::string reason = decodeFailure(row.json);
        // The text is cut to 200 bytes in the failure output because one row nests 5000 brackets.
        EXPECT_NE(reason.find(row.reason), std::string::npos) << row.json.substr(0, 200) << "\n  gave: " << reason;
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that each message begins with the same words.
        EXPECT_EQ(reason.rfind("Not a session log: ", 0), 0u) << reason;
    }
}

// What kind of problem a file has is a field a caller words for its user, never parsed from the text.
TEST(SessionJson, SaysWhatKindOfProblemTheBytesHave) {
    using Problem = SessionDecodeError::Problem;
    struct Row {
        // A std::string built with a length, since the movie row starts with NUL bytes and a plain
        // literal would end there: 4 bytes, 8 letters and 2 more make 14. The literal is split
        // after \x18 because the f that follows would otherwise be taken as another hex digit.
        std::string bytes;
        Problem problem;
        const char* why;
    } rows[]{
        {"", Problem::empty, "no bytes"},
        {" \n\t ", Problem::empty, "blanks only"},
        {"notes for the shoot", Problem::notJson, "plain text"},
        {"{\"a\":1}x", Problem::notJson, "more after the object"},
        {"{\"a\":1]", Problem::notJson, "a bracket that closes nothing open"},
        {"{\"a\":\"tab\there\"}", Problem::notJson, "a raw control character"},
        {std::string("\0\0\0\x18" "ftypmp42\xFF\xFE", 14), Problem::notText, "a movie's first bytes"},
        {"{\"a\":1}", Problem::notASession, "another program's object"},
        {"[1,2]", Problem::notASession, "an array"},
        {"{\"cameras\":[]}", Problem::field, "a log missing fields"},
    };
    for (const Row& row : rows) {
        try {
            SessionDoc::decode(row.bytes);
            // Without this line, input that reads without an exception would pass the test
            // unnoticed.
            ADD_FAILURE() << row.why << " was read";
        } catch (const SessionDecodeError& error) {
            EXPECT_EQ(error.problem(), row.problem) << row.why << ": " << error.reason();
        }
    }
}

// Cuts one log at each possible length, so the end falls inside keys, texts, numbers, words like
// true and between tokens. Each cut must be told apart from JSON that is wrong in itself, and
// cutAt() must give the number of bytes there were.
TEST(SessionJson, EveryShortCopyOfALogIsCutOffWhereItEnds) {
    const std::string whole = expectedDocument().encoded();
    ASSERT_NO_THROW(SessionDoc::decode(whole));
    // Starts at 1 because no bytes at all count as empty, not as cut off. It stops before the full
    // length because the output ends with its closing brace, so each shorter copy is incomplete.
    for (size_t length = 1; length < whole.size(); ++length) {
        try {
            SessionDoc::decode(whole.substr(0, length));
            ADD_FAILURE() << length << " bytes were read";
        } catch (const SessionDecodeError& error) {
            // An assertion that ends the test, since one mistake here would likely repeat for
            // hundreds of lengths.
            ASSERT_EQ(error.problem(), SessionDecodeError::Problem::cutOff) << length << ": " << error.reason();
            EXPECT_EQ(error.cutAt(), length);
            EXPECT_NE(error.reason().find("cut off at byte " + std::to_string(length)), std::string::npos) << error.reason();
        }
    }
}

TEST(SessionJson, NoBytesAtAllIsNoLog) {
    EXPECT_NE(decodeFailure(std::string()).find("not readable JSON"), std::string::npos);
    // A default string_view has a null data pointer as well as length zero; the empty string above
    // has a valid pointer. Both must be refused in the ordinary way.
    EXPECT_THROW(SessionDoc::decode(std::string_view()), SessionDecodeError);
}

// A repeated key is refused in cameras, events, the frame rate and the session itself, because
// picking the first or the last value would be a guess about what the writer meant.
TEST(SessionJson, DuplicateKeysFailAtEveryLevel) {
    std::string camera = object(cameraFields());
    // Inserting at size minus 1 puts the text just before the closing brace. The camera then has
    // "link" twice, first as wifi and at the end as scan.
    camera.insert(camera.size() - 1, ",\"link\":\"scan\"");
    std::string event = object(eventFields());
    event.insert(event.size() - 1, ",\"at\":1");
    auto withCamera = [&](const std::string& c) { return document(Where::session, "cameras", "[" + c + "]"); };
    EXPECT_NE(decodeFailure(withCamera(camera)).find("\"cameras[0].link\" appears twice"), std::string::npos);
    EXPECT_NE(decodeFailure(document(Where::session, "events", "[" + event + "]")).find("\"events[0].at\" appears twice"),
              std::string::npos);
    // Here another key stands between the two, so comparing only neighbouring keys would not find
    // the repeat.
    EXPECT_NE(decodeFailure(document(Where::session, "fps", R"({"ntsc":true,"timebase":30,"ntsc":false})"))
                  .find("\"fps.ntsc\" appears twice"),
              std::string::npos);
    // A null given twice is as ambiguous as any other value.
    EXPECT_NE(decodeFailure(document(Where::session, "zone", "null,\"zone\":null")).find("\"zone\" appears twice"),
              std::string::npos);
    // Keys this reader does not know are ignored, repeated or not.
    EXPECT_NO_THROW(SessionDoc::decode(document(Where::session, "zone", "1,\"future\":1,\"future\":2")));
}

TEST(SessionJson, WholeNumbersInIntegerFields) {
    struct Row {
        const char* text;
        int64_t value;
    };
    // The value decides, not its spelling; beyond 2^53 a fraction could have been rounded away.
    const Row rows[] = {
        {"3600", 3600},
        {"-18000", -18000},
        {"3600.0", 3600},
        {"1e2", 100},
        {"1E2", 100},
        {"-0.0", 0},
        {"9007199254740992.0", 9007199254740992},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
    };
    for (const Row& row : rows) {
        // The same numbers go through an optional field and a required one, so both must follow
        // the same rule. For example, 1e2 has to read as 100 in each.
        EXPECT_EQ(SessionDoc::decode(document(Where::session, "zone", row.text)).zone, row.value) << row.text;
        EXPECT_EQ(SessionDoc::decode(document(Where::fps, "timebase", row.text)).fps.timebase, row.value) << row.text;
    }
}

// Times may have a fraction or an exponent and may be negative, unlike the whole-number fields
// above. The largest unsigned 64-bit number reads too, rounded to the nearest double, just as the
// literal in the row is.
TEST(SessionJson, AnyJsonNumberInInstantFields) {
    struct Row {
        const char* text;
        double value;
    };
    const Row rows[] = {
        {"1700000000", 1700000000.0},
        {"-5", -5.0},
        {"2.5e3", 2500.0},
        {"18446744073709551615", 18446744073709551615.0},
        {"-9223372036854775808", -9223372036854775808.0},
        {"1e-400", 0.0},  // below the smallest double: zero, as any reader rounds it
        {"1.7976931348623157e308", 1.7976931348623157e308},
    };
    for (const Row& row : rows) {
        SessionDoc doc = SessionDoc::decode(document(Where::session, "startedAt", row.text));
        // Exact comparison on purpose: the reader must reach the same double as the compiler does
        // for the same digits, not one close to it.
        EXPECT_EQ(doc.startedAt, row.value) << row.text;
        EXPECT_EQ(SessionDoc::decode(document(Where::event, "at", row.text)).events[0].at, row.value) << row.text;
        EXPECT_EQ(SessionDoc::decode(document(Where::camera, "updatedAt", row.text)).cameras[0].updatedAt, row.value)
            << row.text;
    }
}

TEST(SessionJson, DoublesAreWrittenShortestAndReadBackExactly) {
    struct Row {
        double value;
        const char* text;
    };
    const Row rows[] = {
        {0.0, "0"},
        {-0.0, "-0.0"},  // "-0" would read back as the integer 0
        {1e-6, "0.000001"},
        {1e-7, "1e-07"},
        {1e17, "100000000000000000"},
        {1e18, "1e+18"},
        {0.1, "0.1"},
        {1700000000.123, "1700000000.123"},
        {1700000000.0, "1700000000"},
        {-2.5, "-2.5"},
        {123456789012345680.0, "123456789012345680"},  // 18 digits still fit an integer
        {1.2345678901234567e20, "1.2345678901234567e+20"},  // 21 digits would not
        {1e21, "1e+21"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (const Row& row : rows) {
        SessionDoc doc;
        doc.startedAt = row.value;
        std::string json = doc.encoded();
        // Without a zone, "startedAt" is the last key, so the closing brace follows the number.
        // Including it in the search keeps a longer number that starts with the same digits from
        // matching.
        EXPECT_NE(json.find(std::string("\"startedAt\":") + row.text + "}"), std::string::npos) << json;
        double back = SessionDoc::decode(json).startedAt;
        // Compares bytes because 0.0 and -0.0 are equal with ==, and a lost sign would go
        // unnoticed.
        EXPECT_EQ(std::memcmp(&back, &row.value, sizeof back), 0) << row.text;
    }
}

// Random bit patterns reach the whole range of exponents, tiny and huge alike, where random
// numbers from an interval would crowd together in a few of them.
TEST(SessionJson, RandomDoublesRoundTripBitForBit) {
    std::mt19937_64 random(11);
    for (int round = 0; round < 20000; ++round) {
        uint64_t bits = random();
        double value;
        // Copies the bits into the double as they are; a cast would convert the integer's value
        // instead and give only large whole numbers.
        std::memcpy(&value, &bits, sizeof value);
        // About one pattern in 2048 is an infinity or not a number. Those cannot be encoded, so
        // they are skipped here and have their own test below.
        if (!std::isfinite(value)) continue;
        SessionDoc doc;
        doc.startedAt = value;
        doc.endedAt = std::round(value);  // integral values take the short path
        double back = SessionDoc::decode(doc.encoded()).startedAt;
        double backEnd = *SessionDoc::decode(doc.encoded()).endedAt;
        ASSERT_EQ(std::memcmp(&back, &value, sizeof back), 0) << doc.encoded();
        ASSERT_EQ(std::memcmp(&backEnd, &*doc.endedAt, sizeof backEnd), 0) << doc.encoded();
    }
}

// JSON has no way to write these values, so encoding has to throw; text holding one could not be
// read again. A new time field in the document should get an entry in the list.
TEST(SessionJson, NonFiniteTimesRefuseToEncode) {
    const double bad[] = {std::nan(""), INFINITY, -INFINITY};
    using Spoil = std::function<void(SessionDoc&, double)>;
    const Spoil spoils[] = {
        [](SessionDoc& d, double v) { d.startedAt = v; },
        [](SessionDoc& d, double v) { d.endedAt = v; },
        [](SessionDoc& d, double v) { d.endedForAll = v; },
        [](SessionDoc& d, double v) { d.cameras[0].updatedAt = v; },
        [](SessionDoc& d, double v) { d.events[0].at = v; },
    };
    for (const Spoil& spoil : spoils) {
        for (double value : bad) {
            // A fresh document for each pair, so exactly one field is bad and the refusal can only
            // come from that one.
            SessionDoc doc = expectedDocument();
            spoil(doc, value);
            EXPECT_THROW(doc.encoded(), SessionEncodeError) << value;
        }
    }
}

TEST(SessionJson, StringsAreEscapedAndReadBack) {
    struct Row {
        std::string text;
        std::string json;
    };
    const Row rows[] = {
        {"a/b", R"("a\/b")"},
        {"\"", R"("\"")"},
        {"\\", R"("\\")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {std::string("a\0b", 3), R"("a\u0000b")"},
        {"\x01\x1f", R"("\u0001\u001f")"},
        {"\x7f", "\"\x7f\""},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC\""},
        {"\xEF\xBB\xBF", "\"\xEF\xBB\xBF\""},  // U+FEFF is a character like any other
    };
    for (const Row& row : rows) {
        SessionDoc doc;
        doc.name = row.text;
        std::string json = doc.encoded();
        // The comma after the text is part of the search, since "startedAt" follows the name. It
        // makes sure that nothing comes after the closing quote.
        EXPECT_NE(json.find("\"name\":" + row.json + ","), std::string::npos) << json;
        EXPECT_EQ(SessionDoc::decode(json).name, row.text) << row.json;
    }
}

TEST(SessionJson, SlashReadsEscapedOrNot) {
    EXPECT_EQ(SessionDoc::decode(document(Where::session, "name", R"("a\/b")")).name, "a/b");
    EXPECT_EQ(SessionDoc::decode(document(Where::session, "name", R"("a/b")")).name, "a/b");
    EXPECT_EQ(SessionDoc::decode(document(Where::session, "name", R"("\u00e9\ud83c\udfac")")).name,
              "\xC3\xA9\xF0\x9F\x8E\xAC");
}

// A text that is not UTF-8 (from a careless caller) must still give a log that reads back.
TEST(SessionJson, BytesThatAreNotUtf8AreWrittenAsReplacementCharacters) {
    struct Row {
        std::string text;
        // One replacement character stands for each bad byte, not for each broken sequence: E2 82
        // gives two, and the four bytes beyond the last code point give four. Good characters next
        // to them are kept.
        std::string readsAs;
    };
    // U+FFFD, the replacement character, in UTF-8.
    const std::string r = "\xEF\xBF\xBD";
    const Row rows[] = {
        {"\xFF", r},
        {"a\xC3", "a" + r},                  // cut short at the end
        {"\xC3(", r + "("},                  // cut short by another character
        {"\xC0\xAF", r + r},                 // overlong slash
        {"\xED\xA0\x80", r + r + r},         // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r}, // beyond U+10FFFF
        {"\xE2\x82", r + r},
    };
    for (const Row& row : rows) {
        SessionDoc doc;
        doc.name = row.text;
        EXPECT_EQ(SessionDoc::decode(doc.encoded()).name, row.readsAs);
    }
    // Short names of 0 to 11 random bytes, which can also hold quotes, backslashes and NULs. There
    // is no expected name to compare here; the point is that what was written can be read.
    std::mt19937_64 random(12);
    for (int round = 0; round < 5000; ++round) {
        SessionDoc doc;
        doc.name.resize(random() % 12);
        for (char& c : doc.name) c = static_cast<char>(random());
        EXPECT_NO_THROW(SessionDoc::decode(doc.encoded()));
    }
}

// A newer writer may add keys at any level. They must not disturb the known fields or stop the
// reading, but they are not kept: writing the log again gives the text without them.
TEST(SessionJson, UnknownKeysAreIgnoredAndDropped) {
    std::string camera = object(cameraFields());
    camera.insert(camera.size() - 1, R"(,"battery":{"level":[1,2,{"x":null}]})");
    std::string event = object(eventFields());
    event.insert(event.size() - 1, R"(,"confidence":0.5)");
    std::string json = document(Where::session, "cameras", "[" + camera + "]");
    json.insert(json.size() - 1, R"(,"version":3,"zzz":"later")");
    // The text searched for is 10 characters long, so `at` points just past the opening bracket,
    // at the event itself.
    size_t at = json.find("\"events\":[") + 10;
    // The first closing bracket after that ends the array, which holds only as long as no value in
    // eventFields() contains one.
    size_t end = json.find(']', at);
    json.replace(at, end - at, event);
    std::string fps = R"({"ntsc":true,"scale":1000,"timebase":30})";
    // Must match the text object() makes of fpsFields() letter by letter; otherwise nothing is
    // found and the replacement below throws.
    size_t f = json.find(R"({"ntsc":true,"timebase":30})");
    json.replace(f, std::strlen(R"({"ntsc":true,"timebase":30})"), fps);

    SessionDoc doc = SessionDoc::decode(json);
    EXPECT_EQ(doc, expectedDocument());
    EXPECT_EQ(doc.encoded(), expectedDocument().encoded());
}

TEST(SessionJson, LowerCaseIdsReadAndAreWrittenUpperCase) {
    std::string lower = document();
    for (const char* id : {sessionId, cameraId, eventId}) {
        std::string upper = id, small = id;
        // std::tolower is defined only for values of unsigned char and EOF, hence the cast on the
        // way in.
        for (char& c : small) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Repeats until the upper-case form is gone, because the camera's id occurs twice: in the
        // camera and in the event. It comes to an end because each id has letters, so the
        // lower-case form never matches the search.
        for (size_t at; (at = lower.find(upper)) != std::string::npos;) lower.replace(at, upper.size(), small);
    }
    // Makes sure the input really was changed; otherwise the rest would pass without testing
    // anything.
    ASSERT_EQ(lower.find(sessionId), std::string::npos);
    SessionDoc doc = SessionDoc::decode(lower);
    EXPECT_EQ(doc, expectedDocument());
    EXPECT_NE(doc.encoded().find(sessionId), std::string::npos);
}

TEST(SessionJson, WhitespaceAroundTheObjectAndBetweenTokensIsFine) {
    std::string json = " \n\t{ \"cameras\" : [ ] , \"events\":[],\"fps\":{ \"ntsc\" : false, \"timebase\" : 24 },"
                       "\"id\":\"" +
                       std::string(sessionId) + "\",\"name\":\"x\",\"startedAt\":1 }\r\n ";
    EXPECT_EQ(SessionDoc::decode(json).fps, (FrameRate{24, false}));
}

// Generated logs mix what the hand-made ones keep apart: optional values set or not, any number of
// cameras, edited labels, and lists out of time order.
TEST(SessionJson, GeneratedLogsRoundTrip) {
    for (uint64_t seed = 0; seed < 30; ++seed) {
        SessionFamily family(seed);
        SessionDoc doc = family.log();
        std::string json = doc.encoded();
        EXPECT_EQ(SessionDoc::decode(json), doc) << seed;
        // Comparing the values alone could miss a difference in spelling. Writing the decoded log
        // again must give the same text, byte for byte.
        EXPECT_EQ(SessionDoc::decode(json).encoded(), json) << seed;
    }
}

// The parser keeps its buffers between calls on one thread; a long log gives them back, and
// threads never share them.
TEST(SessionJson, LongLogsAndConcurrentDecodes) {
    // The labels alone come to 20000 * 900 = 18,000,000 bytes, more than the 16 MiB (16,777,216
    // bytes) checked below, so the size does not depend on the other keys.
    SessionDoc big = expectedDocument();
    for (unsigned i = 0; i < 20000; ++i)
        big.events.push_back(SyncEvent{numberedId(i), std::nullopt, SyncEvent::Kind::marker, 1700000100.0 + i,
                                       std::nullopt, std::string(900, static_cast<char>('a' + i % 26))});
    std::string bigJson = big.encoded();
    ASSERT_GT(bigJson.size(), size_t{16} << 20) << "make the log longer";
    std::string smallJson = document();
    // The order is small, long, small, all on one thread. The last step shows that nothing of the
    // long log is left over and that reading works after the buffers have been given back.
    EXPECT_EQ(SessionDoc::decode(smallJson), expectedDocument());
    EXPECT_EQ(SessionDoc::decode(bigJson), big);
    EXPECT_EQ(SessionDoc::decode(smallJson), expectedDocument());

    std::vector<std::string> texts;
    std::vector<SessionDoc> docs;
    for (uint64_t seed = 0; seed < 4; ++seed) {
        SessionFamily f(seed + 100, 4, 500);
        docs.push_back(f.log());
        texts.push_back(docs.back().encoded());
    }
    // One counter for each thread, so they need no lock. The counters are checked after the
    // threads have ended, which keeps the test's assertions on the main thread.
    std::vector<int> wrong(texts.size(), 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < texts.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                // Each thread starts at a different text and then goes through all four, as 1, 2,
                // 3, 0 for the second one. Buffers shared between threads would then tend to mix
                // different logs and give a wrong result.
                size_t which = (t + static_cast<size_t>(round)) % texts.size();
                if (SessionDoc::decode(texts[which]) != docs[which]) ++wrong[t];
            }
        });
    // All threads must be finished before the counters are read, and before the texts and
    // documents they refer to go out of scope.
    for (auto& thread : threads) thread.join();
    for (int count : wrong) EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace tallyhive

namespace tallyhive {
namespace {

// The phones a hosting laptop did not get the final logs of: written in key order after "id", only
// when there are any, and read back as they were; a note without its name or time is no note.
TEST(SessionJson, MissingLogsAreWrittenInTheirPlaceAndReadBack) {
    SessionDoc doc = SessionDoc::create("DAY 1", FrameRate::pal, 1700000000);
    EXPECT_EQ(doc.encoded().find("missingLogs"), std::string::npos) << "none: no key";
    // One entry for a device and one for a page, with a quote in the name to show that it is
    // escaped like other texts and a time with and without a fraction.
    doc.missingLogs = {MissingLog{"ANNA", "1A2B", false, 1700000100.5},
                       MissingLog{"PAGE \"B\"", "0B7E6D9A-5C4F-4E21-9A3B-2D1C0F9E8D7A", true, 1700000101}};
    const std::string json = doc.encoded();
    // The fragment goes on into the start of the session's own "name", which fixes the place of
    // the list: directly before that key. Inside an entry the keys are sorted as well.
    const std::string written =
        R"("missingLogs":[{"at":1700000100.5,"device":"1A2B","name":"ANNA","page":false},)"
        R"({"at":1700000101,"device":"0B7E6D9A-5C4F-4E21-9A3B-2D1C0F9E8D7A","name":"PAGE \"B\"","page":true}],"name":")";
    EXPECT_NE(json.find(written), std::string::npos) << json;
    EXPECT_LT(json.find("\"id\":"), json.find("\"missingLogs\":"));
    EXPECT_EQ(SessionDoc::decode(json), doc);

    struct Case {
        // The raw JSON of one element, placed in an array of its own.
        const char* entry;
        bool reads;
        const char* why;
    };
    const Case cases[] = {
        {R"({"at":5,"name":"ANNA"})", true, "device and page may be left out"},
        {R"({"at":5,"name":"ANNA","later":[1]})", true, "a newer writer's key is passed over"},
        {R"({"name":"ANNA"})", false, "no time"},
        {R"({"at":5})", false, "no name"},
        {R"({"at":"5","name":"ANNA"})", false, "a time that is text"},
        {R"({"at":5,"name":"ANNA","page":1})", false, "page is not a boolean"},
        {R"("ANNA")", false, "not an object"},
    };
    for (const Case& c : cases) {
        std::string log = SessionDoc::create("DAY 1", FrameRate::pal, 1700000000).encoded();
        // Works only because a new session writes no "missingLogs"; with one there already, the
        // key would appear twice and each case would fail. The list lands at the end of the
        // object, out of key order, which reading accepts.
        log.insert(log.size() - 1, std::string(R"(,"missingLogs":[)") + c.entry + "]");
        if (c.reads) {
            SessionDoc read = SessionDoc::decode(log);
            ASSERT_EQ(read.missingLogs.size(), 1u) << c.why;
            EXPECT_EQ(read.missingLogs.front().name, "ANNA") << c.why;
            // Neither of the entries that read has a "page", so this checks that a missing one
            // counts as false.
            EXPECT_FALSE(read.missingLogs.front().page) << c.why;
        } else {
            EXPECT_THROW(SessionDoc::decode(log), SessionDecodeError) << c.why;
        }
    }
}

}  // namespace
}  // namespace tallyhive
