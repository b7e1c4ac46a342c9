/*
 * Reads an OpenTimelineIO JSON document into a Timeline while holding it to a strict form. read()
 * parses the text and passes the root to a Reader, which descends from timeline to stack, tracks
 * and clips; each schema object on that path goes through checked(), which demands exactly the
 * listed fields. Lengths and marker positions are converted to frames of the rate given by the
 * caller, while a clip's position in its media keeps the media's own rate. The parser must live
 * until the descent ends, since the JSON elements refer to its memory.
 */
#include "otio_reader.h"

#include <simdjson.h>

#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

namespace tallyhive::testing_otio {
namespace {

using simdjson::dom::element;
using simdjson::dom::object;

// A breach of the expected form, kept apart from simdjson_error, which the value() calls throw
// when a field is missing or of another type.
struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The fields of each schema, as OpenTimelineIO 0.15's serialized data model lists them, beside
// OTIO_SCHEMA; a Stack and a Track also carry their children.
const std::map<std::string, std::set<std::string>, std::less<>>& schemas() {
    // Built once on first use. std::less<> lets find() take a string_view without making a string
    // of it.
    static const std::map<std::string, std::set<std::string>, std::less<>> fields{
        {"Timeline.1", {"global_start_time", "metadata", "name", "tracks"}},
        {"Stack.1", {"effects", "enabled", "markers", "metadata", "name", "source_range", "children"}},
        {"Track.1", {"effects", "enabled", "kind", "markers", "metadata", "name", "source_range", "children"}},
        {"Clip.2",
         {"active_media_reference_key", "effects", "enabled", "markers", "media_references", "metadata", "name",
          "source_range"}},
        {"Gap.1", {"effects", "enabled", "markers", "metadata", "name", "source_range"}},
        {"ExternalReference.1", {"available_image_bounds", "available_range", "metadata", "name", "target_url"}},
        {"Marker.2", {"color", "marked_range", "metadata", "name"}},
        {"TimeRange.1", {"duration", "start_time"}},
        {"RationalTime.1", {"rate", "value"}},
    };
    return fields;
}

// Undoes URL escapes byte by byte: "%20" becomes a space, and the two escapes of "%C3%A9" become
// the two UTF-8 bytes of one letter.
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Needs two characters after the sign; a '%' nearer the end is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Holds only the sequence's rate; everything else is passed along as JSON elements, and the
// results are copied into the Timeline's own strings.
class Reader {
public:
    explicit Reader(double rate) : rate_(rate) {}

    Timeline timeline(element root) {
        object o = of(root, "Timeline.1");
        Timeline t;
        t.name = string(o, "name");
        // The start is kept with its own rate and is not converted to the sequence's frames.
        auto [value, rate] = rationalTime(o["global_start_time"].value());
        t.globalStart = value;
        t.globalRate = rate;
        object stack = of(o["tracks"].value(), "Stack.1");
        itemFields(stack, true);
        for (element marker : array(stack, "markers")) t.markers.push_back(this->marker(marker));
        for (element child : array(stack, "children")) t.tracks.push_back(track(child));
        return t;
    }

private:
    // For places where only one schema may stand. checked() has run first, so OTIO_SCHEMA is known
    // to be a string when it is compared here.
    object of(element e, std::string_view schema) {
        object o = checked(e);
        if (std::string_view(o["OTIO_SCHEMA"].get_string().value()) != schema)
            throw Fault("expected " + std::string(schema) + ", found " + std::string(o["OTIO_SCHEMA"].get_string().value()));
        return o;
    }

    // Any object with OTIO_SCHEMA: known, with exactly its schema's fields.
    object checked(element e) {
        object o;
        if (e.get(o) != simdjson::SUCCESS) throw Fault("an object was expected");
        std::string_view schema;
        if (o["OTIO_SCHEMA"].get(schema) != simdjson::SUCCESS) throw Fault("an object without OTIO_SCHEMA");
        auto known = schemas().find(schema);
        if (known == schemas().end()) throw Fault("unknown schema " + std::string(schema));
        std::set<std::string> found;
        for (auto field : o) {
            std::string key(field.key);
            if (key == "OTIO_SCHEMA") continue;
            // Refuses surplus fields as they are met; the comparison of the two sets after the
            // loop then finds the missing ones.
            if (!known->second.count(key)) throw Fault(std::string(schema) + " has no field " + key);
            found.insert(key);
        }
        if (found != known->second) throw Fault(std::string(schema) + " lacks a field");
        // TimeRange and RationalTime have no metadata or name, so both type checks apply only
        // where the field exists.
        if (o["metadata"].error() == simdjson::SUCCESS && !o["metadata"].is_object())
            throw Fault(std::string(schema) + ": metadata is not an object");
        if (o["name"].error() == simdjson::SUCCESS && !o["name"].is_string())
            throw Fault(std::string(schema) + ": name is not a string");
        return o;
    }

    std::string string(object o, std::string_view key) {
        std::string_view s;
        if (o[key].get(s) != simdjson::SUCCESS) throw Fault(std::string(key) + " is not a string");
        return std::string(s);
    }

    simdjson::dom::array array(object o, std::string_view key) {
        simdjson::dom::array a;
        if (o[key].get(a) != simdjson::SUCCESS) throw Fault(std::string(key) + " is not an array");
        return a;
    }

    // The fields every item and composition has.
    void itemFields(object o, bool nullRange) {
        bool enabled = false;
        if (o["enabled"].get(enabled) != simdjson::SUCCESS || !enabled) throw Fault("enabled must be true");
        if (array(o, "effects").size() != 0) throw Fault("no effects are written");
        if (nullRange && !o["source_range"].is_null()) throw Fault("a composition's source range must be null");
    }

    std::pair<double, double> rationalTime(element e) {
        object o = of(e, "RationalTime.1");
        double value = 0, rate = 0;
        if (o["value"].get(value) != simdjson::SUCCESS || o["rate"].get(rate) != simdjson::SUCCESS)
            throw Fault("a rational time's value and rate must be numbers");
        // Written as !(rate > 0) so that NaN, for which every comparison is false, is refused
        // along with zero and negative rates. This also keeps frames() from dividing by zero.
        if (!(rate > 0) || !std::isfinite(rate) || !std::isfinite(value)) throw Fault("a rational time out of range");
        return {value, rate};
    }

    // A time in frames of the sequence's rate, which it must fall on exactly.
    int64_t frames(element e) {
        auto [value, rate] = rationalTime(e);
        // Rescales from the time's rate to the sequence's: 48 at rate 24 in a sequence of 25 is 48
        // * 25 / 24, frame 50.
        const double f = value * rate_ / rate;
        const double whole = std::round(f);
        // The tolerance only absorbs rounding in the doubles. One frame at rate 24 is about 1.04
        // frames at 25, and is refused instead of being moved to the nearest frame.
        if (std::abs(f - whole) > 1e-6) throw Fault("a time falls between the sequence's frames");
        return static_cast<int64_t>(whole);
    }

    // Keeps both times as elements, because callers differ in what they need: sequence frames
    // through frames(), or the value in its own rate through rationalTime().
    struct Range {
        element start, duration;
    };
    Range range(element e) {
        object o = of(e, "TimeRange.1");
        auto [value, rate] = rationalTime(o["duration"].value());
        (void)rate;
        if (value < 0) throw Fault("a negative duration");
        // Called for its checks alone, so a malformed start is found even where the caller uses
        // only the duration.
        rationalTime(o["start_time"].value());
        return {o["start_time"].value(), o["duration"].value()};
    }

    // Only the start of the marked range is kept; its duration has merely to be a valid time that
    // is not negative.
    Marker marker(element e) {
        object o = of(e, "Marker.2");
        std::string_view colour;
        if (o["color"].get(colour) != simdjson::SUCCESS) throw Fault("a marker's colour is not a string");
        Range r = range(o["marked_range"].value());
        return {string(o, "name"), frames(r.start)};
    }

    // Children carry no position of their own, so `end` grows with each gap and clip, and a clip
    // starts where the track ended before it: a gap of 10 and a clip of 25 give start 10 and end
    // 35.
    Track track(element e) {
        object o = of(e, "Track.1");
        itemFields(o, true);
        Track t;
        t.name = string(o, "name");
        t.kind = string(o, "kind");
        if (t.kind != "Video" && t.kind != "Audio") throw Fault("a track of kind " + t.kind);
        for (element child : array(o, "children")) {
            // Uses checked() and not of(), since a child may be of either of two schemas and is
            // told apart afterwards.
            object c = checked(child);
            std::string_view schema = c["OTIO_SCHEMA"].get_string().value();
            if (schema == "Gap.1") {
                itemFields(c, false);
                t.end += frames(range(c["source_range"].value()).duration);
            } else if (schema == "Clip.2") {
                itemFields(c, false);
                Clip clip = this->clip(c);
                clip.start = t.end;
                t.end += clip.length;
                t.clips.push_back(clip);
            } else {
                throw Fault("a track holds a " + std::string(schema));
            }
        }
        return t;
    }

    // Expects an object that has already passed checked(). `start` is left to track(), which alone
    // knows the position.
    Clip clip(object o) {
        Clip c;
        c.name = string(o, "name");
        object metadata = o["metadata"].get_object().value();
        c.camera = string(metadata, "camera");
        object cmx;
        // The reel must repeat the camera's name exactly; a missing cmx_3600 object fails in the
        // same way.
        if (metadata["cmx_3600"].get(cmx) != simdjson::SUCCESS || string(cmx, "reel") != c.camera)
            throw Fault("a clip's CMX 3600 reel is not its camera");
        std::string_view role;
        // The role is optional, so a failed lookup leaves it unset and is no fault.
        if (metadata["role"].get(role) == simdjson::SUCCESS) c.role = std::string(role);
        Range source = range(o["source_range"].value());
        c.length = frames(source.duration);
        auto [start, rate] = rationalTime(source.start);
        // Left in the media's rate, unlike the length, which is in sequence frames; the two can be
        // compared only after conversion with `mediaRate`.
        c.mediaStart = start;
        c.mediaRate = rate;
        object references;
        if (o["media_references"].get(references) != simdjson::SUCCESS) throw Fault("media_references is not an object");
        const std::string key = string(o, "active_media_reference_key");
        element active;
        // The key selects one entry of media_references, and only that one is examined.
        if (references[key].get(active) != simdjson::SUCCESS) throw Fault("the active media reference is missing");
        object reference = of(active, "ExternalReference.1");
        if (!reference["available_image_bounds"].is_null()) throw Fault("image bounds are not written");
        Range available = range(reference["available_range"].value());
        // Counted at the rate of the available range itself, with no conversion to the sequence.
        c.availableFrames = rationalTime(available.duration).first;
        const std::string url = string(reference, "target_url");
        if (url.rfind("file:///", 0) != 0) throw Fault("a reference that is no file URL: " + url);
        c.path = percentDecoded(url.substr(7));
        return c;
    }

    double rate_;
};

}  // namespace

std::optional<Timeline> read(std::string_view json, double rate, std::string* error) {
    simdjson::dom::parser parser;
    // simdjson reads a little past the end of its input, so the text is copied into a buffer with
    // room for that.
    simdjson::padded_string padded(json);
    element root;
    if (auto failure = parser.parse(padded).get(root)) {
        if (error) *error = simdjson::error_message(failure);
        return std::nullopt;
    }
    try {
        // The Timeline owns copies of its text, so it may be returned although the parser is
        // destroyed here.
        return Reader(rate).timeline(root);
    } catch (const Fault& fault) {
        if (error) *error = fault.what();
    } catch (const simdjson::simdjson_error& failure) {
        if (error) *error = failure.what();
    }
    return std::nullopt;
}

}  // namespace tallyhive::testing_otio
