/*
 * Decodes the text of a session log into a SessionDoc, or throws an error that says where and why
 * it failed. simdjson parses the whole text first; a parse error is sorted into a kind of problem,
 * and a good tree is walked by one reader per kind of object. Each reader matches keys to slot
 * numbers, converts the values and then checks the required keys. The document is built in a local
 * value, so a failure midway gives the caller nothing half read.
 */
#include "session/session_doc.h"

#include <simdjson.h>

#include <cstring>
#include <string>
#include <utility>

#include "session/json_number.h"

namespace tallyhive {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Where in the document a value sits, for the reason of a failure: "name", "fps.ntsc", "cameras[2].link".
struct Place {
    const char* container = nullptr;  // null for the session object itself
    // Set for the items of an array; only then does `index` appear in the reason.
    bool indexed = false;
    size_t index = 0;
};

[[noreturn]] void fail(std::string reason, SessionDecodeError::Problem problem = SessionDecodeError::Problem::field,
                       size_t cutAt = 0) {
    throw SessionDecodeError(std::move(reason), problem, cutAt);
}

// Builds the quoted path of a value. Container "cameras", index 2 and key "link" give
// "cameras[2].link"; the session object, with no container, gives just "name". An empty key stands
// for the item itself and gives "cameras[2]" without a trailing dot.
std::string where(const Place& place, std::string_view key) {
    std::string text = "\"";
    if (place.container) {
        text += place.container;
        if (place.indexed) {
            text += '[';
            text += std::to_string(place.index);
            text += ']';
        }
        if (!key.empty()) text += '.';
    }
    text += key;
    text += '"';
    return text;
}

[[noreturn]] void failAt(const Place& place, std::string_view key, const char* problem) {
    fail(where(place, key) + " " + problem);
}

// The view points into the parser's own buffers and lasts only until the next parse on this
// thread, so a caller has to copy or compare it before then.
std::string_view text(element value, const Place& place, std::string_view key) {
    std::string_view found;
    // get() returns simdjson's error code, which is zero on success, so the branch taken is the
    // failure. The other typed readers below work the same way.
    if (value.get_string().get(found)) failAt(place, key, "is not a text");
    return found;
}

double number(element value, const Place& place, std::string_view key) {
    const std::optional<double> found = jsonNumber(value);
    if (!found) failAt(place, key, "is not a number");
    return *found;
}

// A whole number however it is spelled (see jsonWholeNumber).
int64_t integer(element value, const Place& place, std::string_view key) {
    const JsonWholeNumber whole = jsonWholeNumber(value);
    switch (whole.problem) {
        // Only this case leaves the switch. The others end in failAt, which throws, so they need
        // no break and `whole.value` is used only when it is valid.
        case JsonWholeNumber::Problem::none: break;
        case JsonWholeNumber::Problem::notANumber: failAt(place, key, "is not a number");
        case JsonWholeNumber::Problem::fraction: failAt(place, key, "is not a whole number");
        case JsonWholeNumber::Problem::outOfRange: failAt(place, key, "is out of range");
    }
    return whole.value;
}

bool boolean(element value, const Place& place, std::string_view key) {
    bool found = false;
    if (value.get_bool().get(found)) failAt(place, key, "is not true or false");
    return found;
}

// Fails in two ways: text() rejects a value that is not a string, and a string that does not parse
// is rejected here.
Uuid uuid(element value, const Place& place, std::string_view key) {
    auto id = Uuid::parse(text(value, place, key));
    if (!id) failAt(place, key, "is not a UUID");
    return *id;
}

bool isNull(element value) { return value.type() == element_type::NULL_VALUE; }

simdjson::dom::object object(element value, const Place& place, std::string_view key) {
    simdjson::dom::object found;
    if (value.get_object().get(found)) failAt(place, key, "is not an object");
    return found;
}

simdjson::dom::array array(element value, const Place& place, std::string_view key) {
    simdjson::dom::array found;
    if (value.get_array().get(found)) failAt(place, key, "is not an array");
    return found;
}

// Each object's known keys are numbered by their place in `names`, so that a bit mask tracks which
// were seen (a key given twice is ambiguous and fails) and which required ones held a value. The names
// are known when the program is built, so the look-up compares with each as a literal.
template <const auto& names>
class Keys {
public:
    explicit Keys(const Place& place) : place_(place) {}

    // Calls `read(slot, value, key)` for each key of `fields` this reader knows and that holds a value,
    // in the object's order; unknown keys and nulls are passed over.
    template <typename Read>
    void read(simdjson::dom::object fields, Read&& read) {
        for (auto field : fields) {
            // The slot is looked up before the null test, so a null key counts as seen but not as
            // held. An "id" given first as null and then with a value therefore fails as appearing
            // twice, while a lone null "id" fails later in require.
            int found = slot(field.key);
            if (found < 0 || isNull(field.value)) continue;
            held_ |= 1u << found;
            read(found, field.value, names[found]);
        }
    }
    // Fails on the first required key, in key order, that was missing or null.
    void require(uint32_t required) const {
        // With required bits 110 and held bits 010, the mask left is 100, so names[2] is the key
        // reported.
        uint32_t missing = required & ~held_;
        for (size_t i = 0; i < kCount; ++i)
            if (missing & (1u << i)) failAt(place_, names[i], "is missing or null");
    }

private:
    // The key's number, or -1 for a key this reader does not know (ignored).
    int slot(std::string_view key) {
        // The index sequence hands find the numbers 0 to kCount - 1 as a pack, one comparison for
        // each name.
        const int found = find(key, std::make_index_sequence<kCount>());
        if (found < 0) return -1;
        // One bit per key in a 32-bit mask, so a list of names may hold at most 32 entries.
        uint32_t bit = 1u << found;
        if (seen_ & bit) failAt(place_, key, "appears twice");
        seen_ |= bit;
        return found;
    }

    static constexpr size_t kCount = std::size(names);

    // Each name's length is a constant, so each comparison is one of a few fixed-size words.
    template <size_t... i>
    static int find(std::string_view key, std::index_sequence<i...>) {
        // The fold over || stops at the first name that matches: the comma expression stores its
        // index and yields true. Sizes are compared before the bytes, so memcmp never reads past
        // the end of a shorter key.
        int found = -1;
        (void)((key.size() == names[i].size() && std::memcmp(key.data(), names[i].data(), names[i].size()) == 0 &&
                (found = static_cast<int>(i), true)) ||
               ...);
        return found;
    }

    // A reference, so the Place has to outlive this object. A reader called for array items sees
    // the index as it stands when the failure is worded.
    const Place& place_;
    // Known keys met so far, whether null or not; this is what catches a repeated key.
    uint32_t seen_ = 0;
    // Known keys that came with a value, a subset of `seen_`; this is what require tests.
    uint32_t held_ = 0;
};

// Turns a slot number into its mask for require: bit(0) | bit(1) is 3.
constexpr uint32_t bit(int slot) { return 1u << slot; }

FrameRate readFrameRate(element value) {
    static constexpr std::string_view names[] = {"ntsc", "timebase"};
    // Two places are needed: a value that is not an object is reported as "fps" through `top`, and
    // a bad field inside it as "fps.ntsc" through `place`.
    Place top{};
    Place place{"fps"};
    Keys<names> keys(place);
    FrameRate rate;
    keys.read(object(value, top, "fps"), [&](int slot, element v, std::string_view key) {
        // The slot is the position in `names`, so 0 is "ntsc" and the only other one is
        // "timebase".
        if (slot == 0)
            rate.ntsc = boolean(v, place, key);
        else
            rate.timebase = integer(v, place, key);
    });
    keys.require(bit(0) | bit(1));
    return rate;
}

Camera readCamera(element value, const Place& place) {
    // These enumerators are the slot numbers of `names` below, used both in the switch and in the
    // required mask, so the two lists have to keep the same order.
    enum { address, id, kind, link, model, name, note, ownerID, ownerName, removed, updatedAt };
    static constexpr std::string_view names[] = {"address", "id",      "kind",      "link",    "model",    "name",
                                                 "note",    "ownerID", "ownerName", "removed", "updatedAt"};
    // Ties the last name and the length of the list to the enum. A swap further up still compiles,
    // so a new key has to go into both lists at the same position.
    static_assert(names[updatedAt] == "updatedAt" && std::size(names) == updatedAt + 1);
    Keys<names> keys(place);
    Camera camera;
    // The empty key makes an item that is not an object fail as "cameras[2]" rather than as one of
    // its fields.
    keys.read(object(value, place, ""), [&](int slot, element v, std::string_view key) {
        switch (slot) {
            case address: camera.address = text(v, place, key); break;
            case id: camera.id = uuid(v, place, key); break;
            case kind: {
                // A kind that is left out keeps Camera's default, since it is not required. One
                // that is given has to match a word exactly, letter case included, or the whole
                // log fails.
                std::string_view t = text(v, place, key);
                if (t == "camera")
                    camera.kind = Camera::Kind::camera;
                else if (t == "recorder")
                    camera.kind = Camera::Kind::recorder;
                else
                    failAt(place, key, "is not \"camera\" or \"recorder\"");
                break;
            }
            case link: {
                std::string_view t = text(v, place, key);
                if (t == "bluetooth")
                    camera.link = Camera::Link::bluetooth;
                else if (t == "wifi")
                    camera.link = Camera::Link::wifi;
                else if (t == "scan")
                    camera.link = Camera::Link::scan;
                else
                    failAt(place, key, "is not \"bluetooth\", \"wifi\" or \"scan\"");
                break;
            }
            case model: camera.model = text(v, place, key); break;
            case name: camera.name = text(v, place, key); break;
            case note: camera.note = text(v, place, key); break;
            case ownerID: camera.ownerID = text(v, place, key); break;
            case ownerName: camera.ownerName = text(v, place, key); break;
            case removed: camera.removed = boolean(v, place, key); break;
            case updatedAt: camera.updatedAt = number(v, place, key); break;
        }
    });
    // The other eight fields may be absent or null and then keep the defaults of Camera.
    keys.require(bit(id) | bit(link) | bit(name));
    return camera;
}

// Takes no key because the reason always names "kind". The last statement throws, so no path runs
// off the end without a value.
SyncEvent::Kind eventKind(std::string_view t, const Place& place) {
    if (t == "recStart") return SyncEvent::Kind::recStart;
    if (t == "recStop") return SyncEvent::Kind::recStop;
    if (t == "tcScan") return SyncEvent::Kind::tcScan;
    if (t == "marker") return SyncEvent::Kind::marker;
    if (t == "linkLost") return SyncEvent::Kind::linkLost;
    failAt(place, "kind", "is not a known kind of event");
}

// Fills an event that already sits in its vector, which spares building each one elsewhere and
// moving it in. If a field fails, the exception discards the whole document, so a half-filled
// event is never seen.
void readEvent(element value, const Place& place, SyncEvent& event) {
    enum { at, cameraID, id, kind, label, timecode };
    static constexpr std::string_view names[] = {"at", "cameraID", "id", "kind", "label", "timecode"};
    static_assert(names[timecode] == "timecode" && std::size(names) == timecode + 1);
    Keys<names> keys(place);
    keys.read(object(value, place, ""), [&](int slot, element v, std::string_view key) {
        switch (slot) {
            case at: event.at = number(v, place, key); break;
            case cameraID: event.cameraID = uuid(v, place, key); break;
            case id: event.id = uuid(v, place, key); break;
            case kind: event.kind = eventKind(text(v, place, key), place); break;
            case label: event.label.emplace(text(v, place, key)); break;
            case timecode: event.timecode.emplace(text(v, place, key)); break;
        }
    });
    // An event without a camera, label or timecode is valid; those fields are simply left
    // untouched.
    keys.require(bit(at) | bit(id) | bit(kind));
}

MissingLog readMissingLog(element value, const Place& place) {
    enum { at, device, name, page };
    static constexpr std::string_view names[] = {"at", "device", "name", "page"};
    static_assert(names[page] == "page" && std::size(names) == page + 1);
    Keys<names> keys(place);
    MissingLog missing;
    keys.read(object(value, place, ""), [&](int slot, element v, std::string_view key) {
        switch (slot) {
            case at: missing.at = number(v, place, key); break;
            case device: missing.device = text(v, place, key); break;
            case name: missing.name = text(v, place, key); break;
            case page: missing.page = boolean(v, place, key); break;
        }
    });
    // Without them, `device` stays empty and `page` stays false, and samePhone compares those
    // values like any others.
    keys.require(bit(at) | bit(name));
    return missing;
}

SessionDoc readSession(element root) {
    enum { cameras, endedAt, endedForAll, events, fps, id, missingLogs, name, ownerID, startedAt, zone };
    static constexpr std::string_view names[] = {"cameras", "endedAt", "endedForAll", "events",  "fps",      "id",
                                                 "missingLogs", "name", "ownerID",   "startedAt", "zone"};
    static_assert(names[zone] == "zone" && std::size(names) == zone + 1);
    Place top{};
    simdjson::dom::object fields;
    // Tested here rather than through object(), so that the problem is notASession and not a
    // faulty field.
    if (root.get_object().get(fields)) fail("the data is not a JSON object", SessionDecodeError::Problem::notASession);
    // Looks at key names only, before any value is read. An empty object, or one with only foreign
    // keys, ends here as notASession; one whose only known key is a null "id" passes and then
    // fails in require as a log with missing fields.
    bool anyKnown = false;
    for (auto field : fields)
        for (std::string_view known : names) anyKnown = anyKnown || field.key == known;
    // An object of some other program is no damaged log: nothing in it is ours.
    if (!anyKnown) fail("the object holds none of a session log's fields", SessionDecodeError::Problem::notASession);
    Keys<names> keys(top);
    SessionDoc doc;
    keys.read(fields, [&](int slot, element v, std::string_view key) {
        switch (slot) {
            case cameras: {
                auto list = array(v, top, key);
                doc.cameras.reserve(list.size());
                // One Place serves the whole list and its index moves on after each item, so a
                // fault in the third camera is reported under "cameras[2]".
                Place place{"cameras", true, 0};
                for (element item : list) {
                    doc.cameras.push_back(readCamera(item, place));
                    ++place.index;
                }
                break;
            }
            case endedAt: doc.endedAt = number(v, top, key); break;
            case endedForAll: doc.endedForAll = number(v, top, key); break;
            case events: {
                auto list = array(v, top, key);
                doc.events.reserve(list.size());
                Place place{"events", true, 0};
                for (element item : list) {
                    // The reference from emplace_back is used only during this call, so the vector
                    // may grow for the next item without leaving it dangling.
                    readEvent(item, place, doc.events.emplace_back());
                    ++place.index;
                }
                break;
            }
            case fps: doc.fps = readFrameRate(v); break;
            case id: doc.id = uuid(v, top, key); break;
            case missingLogs: {
                auto list = array(v, top, key);
                Place place{"missingLogs", true, 0};
                for (element item : list) {
                    doc.missingLogs.push_back(readMissingLog(item, place));
                    ++place.index;
                }
                break;
            }
            case name: doc.name = text(v, top, key); break;
            case ownerID: doc.ownerID.emplace(text(v, top, key)); break;
            case startedAt: doc.startedAt = number(v, top, key); break;
            // Only wholeness and the integer range are checked here. An offset that makes no valid
            // zone is still kept, and SessionDoc::timeZone then falls back to the device's zone.
            case zone: doc.zone = integer(v, top, key); break;
        }
    });
    // "cameras" and "events" have to be present even when they are empty arrays. The end times,
    // the missing logs, the owner and the zone may be left out.
    keys.require(bit(cameras) | bit(events) | bit(fps) | bit(id) | bit(name) | bit(startedAt));
    return doc;
}

// True when `json` opens an object or array and ends before it closes, or inside a text: the bytes
// of a copy that stopped short. Judged on the brackets and quotes alone, as far as the bytes go.
bool endsEarly(std::string_view json) {
    const size_t first = json.find_first_not_of(" \t\r\n");
    // Text that does not open with a bracket is never judged cut off, and neither is text of
    // blanks alone.
    if (first == std::string_view::npos || (json[first] != '{' && json[first] != '[')) return false;
    // Both kinds of bracket share this counter. The text {"a":[1 ends at depth 2, so it is cut
    // off; {"a":1}} meets its last brace at depth 0, so it is broken instead.
    size_t depth = 0;
    bool inText = false, escaped = false;
    for (char c : json.substr(first)) {
        // Brackets inside a text do not count. A backslash shields exactly one character, so an
        // escaped quote does not end the text, while a quote after two backslashes does.
        if (inText) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inText = false;
        } else if (c == '"') {
            inText = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0) return false;  // closed more than it opened: broken, not short
            --depth;
        }
    }
    return inText || depth > 0;
}

// What a parser's error code means for someone holding the file, as a reason.
[[noreturn]] void failToParse(simdjson::error_code error, std::string_view json) {
    using Problem = SessionDecodeError::Problem;
    const std::string start = "the data is not readable JSON: ";
    if (error == simdjson::EMPTY) fail(start + "there is none, or only blanks", Problem::empty);
    // Asked before the parser's code is looked at, because a copy that stops short can fail in
    // many ways. One that ends in the middle of a multi-byte character, for example, is reported
    // as cut off and not as bytes that are not UTF-8.
    if (endsEarly(json))
        fail(start + "it is cut off at byte " + std::to_string(json.size()), Problem::cutOff, json.size());
    // Each case ends in fail, which throws, so none of them needs a break.
    switch (error) {
        case simdjson::UTF8_ERROR: fail(start + "it holds bytes that are not UTF-8 text", Problem::notText);
        case simdjson::T_ATOM_ERROR:
        case simdjson::F_ATOM_ERROR:
        case simdjson::N_ATOM_ERROR: fail(start + "a word that is not true, false or null", Problem::notJson);
        case simdjson::NUMBER_ERROR:
        case simdjson::NUMBER_OUT_OF_RANGE: fail(start + "a number JSON cannot hold", Problem::notJson);
        case simdjson::STRING_ERROR:
        case simdjson::UNESCAPED_CHARS: fail(start + "a text with a control character or an unknown escape", Problem::notJson);
        case simdjson::UNCLOSED_STRING: fail(start + "a text that is never closed", Problem::notJson);
        case simdjson::DEPTH_ERROR: fail(start + "it is nested too deep", Problem::notJson);
        case simdjson::CAPACITY: fail(start + "it is too large", Problem::notJson);
        case simdjson::MEMALLOC: fail(start + "there was not enough memory to read it", Problem::notJson);
        case simdjson::TRAILING_CONTENT: fail(start + "more follows the end of the log", Problem::notJson);
        // Takes the codes not listed above, among them simdjson's general error for misplaced
        // structure.
        default: fail(start + "its brackets, commas or quotes are not where JSON has them", Problem::notJson);
    }
}

// The parser keeps its buffers between calls (the live host decodes every phone update); past this
// size they are given back after use rather than held for the life of the thread.
constexpr size_t keptCapacity = 16u << 20;

}  // namespace

SessionDoc SessionDoc::decode(std::string_view json) {
    // The tree and its text views live in this parser's buffers, so nothing called while a
    // document is being read may parse again on the same thread.
    thread_local simdjson::dom::parser parser;
    // A destructor does the release so that it also happens when parsing or reading throws. It
    // runs after readSession has built its result, when the tree is no longer needed.
    struct Release {
        size_t size;
        ~Release() {
            // Judged by the length of the input: a log of exactly 16 MiB keeps the buffers, and
            // one byte more gives them back by putting a new parser in place.
            if (size > keptCapacity) parser = simdjson::dom::parser{};
        }
    } release{json.size()};

    element root;
    // An empty view may carry no pointer at all; the parser copies from it all the same.
    const char* bytes = json.empty() ? "" : json.data();
    // get() fills `root` and returns the error code. failToParse does not return, so readSession
    // runs only on a tree that parsed whole.
    if (auto error = parser.parse(bytes, json.size()).get(root)) failToParse(error, json);
    return readSession(root);
}

}  // namespace tallyhive
