/*
 * Turns the text of a Kdenlive project into a plain Project, or into no value and a message at the
 * first fault. The XML is parsed into a tree, and a Reader takes the profile first, because clock
 * times need its rate, then files producers, playlists and tractors by id in one pass over the
 * root's children. The bin, guides, groups and timeline tracks are resolved through those maps
 * afterwards. The maps point into the parsed tree, while the Project holds copies and so outlives
 * it.
 */
#include "kdenlive_reader.h"

#include "xml_dom.h"

#include <simdjson.h>

#include <cmath>
#include <map>
#include <stdexcept>

namespace tallyhive::testing_kdenlive {
namespace {

using testing_xml::Element;

// Thrown at the first problem and caught in read(), which passes its text on as the error; nothing
// collected up to then is returned.
struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Maps property names to their text. When a name occurs twice the later one wins, and callers look
// names up with [], so an absent property reads as an empty string.
std::map<std::string, std::string> properties(const Element& e) {
    std::map<std::string, std::string> out;
    for (const Element* p : e.childrenNamed("property")) out[p->attribute("name").value_or("")] = p->text;
    return out;
}

// Converts the whole of `text` or throws a Fault that names the field. The exceptions of stoll,
// for text without digits and for values out of range, are turned into the same Fault.
int64_t integer(const std::string& text, const std::string& what) {
    size_t used = 0;
    int64_t value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        throw Fault("not a number: " + what + " \"" + text + "\"");
    }
    // stoll stops quietly at the first character that is no digit: "25fps" gives 25 with `used` 2
    // of 5, and is refused here.
    if (used != text.size()) throw Fault("not a number: " + what + " \"" + text + "\"");
    return value;
}

// Serves one document: the id maps are never cleared, so a second read() on the same object would
// report its ids as duplicates.
class Reader {
public:
    Project read(const Element& root) {
        if (root.name != "mlt") throw Fault("the root is not mlt");
        // The attribute is optional, and an absent one compares unequal to the text, so a missing
        // name fails here as a wrong one does.
        if (root.attribute("producer") != "main_bin") throw Fault("the document does not name main_bin");
        rootFolder_ = root.attribute("root").value_or("");
        Project project;
        const Element* profile = root.child("profile");
        if (!profile) throw Fault("no profile");
        project.width = integer(profile->attribute("width").value_or(""), "width");
        project.height = integer(profile->attribute("height").value_or(""), "height");
        project.rateNum = integer(profile->attribute("frame_rate_num").value_or(""), "frame_rate_num");
        project.rateDen = integer(profile->attribute("frame_rate_den").value_or(""), "frame_rate_den");
        if (project.rateNum <= 0 || project.rateDen <= 0) throw Fault("a rate of no frames");
        // Must be set before any clock time is read. The division is done in doubles because rates
        // such as 30000/1001 are not whole; integers would give 29 instead of about 29.97.
        fps_ = static_cast<double>(project.rateNum) / static_cast<double>(project.rateDen);

        for (const Element& e : root.children) {
            const std::string id = e.attribute("id").value_or("");
            if (e.name == "producer" || e.name == "chain") {
                // emplace leaves the first element in place and reports false for a repeated id,
                // which would otherwise make entries ambiguous. Elements without an id share the
                // empty key, so two of them clash as well.
                if (!producers_.emplace(id, &e).second) throw Fault("producer twice: " + id);
            } else if (e.name == "playlist" || e.name == "tractor") {
                // Playlists and tractors share one map, so an id used by one of each is a fault
                // too; whoever looks one up must still check the element's name.
                if (!containers_.emplace(id, &e).second) throw Fault(e.name + " twice: " + id);
            }
        }
        auto bin = containers_.find("main_bin");
        if (bin == containers_.end()) throw Fault("no main_bin");
        auto docProperties = properties(*bin->second);
        project.documentVersion = docProperties["kdenlive:docproperties.version"];
        project.kdenliveVersion = docProperties["kdenlive:docproperties.kdenliveversion"];
        for (const Element* entry : bin->second->childrenNamed("entry")) {
            const Element& producer = producerOf(*entry);
            auto props = properties(producer);
            // The bin takes the id from the producer the entry names, whereas track() takes a
            // clip's id from the timeline entry itself.
            if (props["kdenlive:id"].empty()) throw Fault("a bin clip without kdenlive:id");
            project.bin.push_back({integer(props["kdenlive:id"], "kdenlive:id"), absolute(props["resource"])});
        }
        readGuides(docProperties["kdenlive:docproperties.guides"], project);
        readGroups(docProperties["kdenlive:docproperties.groups"], project);

        // The last child is taken as the main tractor without looking at its id, so its position
        // is what identifies it.
        if (root.children.empty() || root.children.back().name != "tractor")
            throw Fault("the main tractor, which melt plays, must come last");
        const std::vector<const Element*> tracks = root.children.back().childrenNamed("track");
        if (tracks.empty() || tracks[0]->attribute("producer") != "black_track")
            throw Fault("the black track must come first");
        // Starts at 1 to leave out the black track, so index 0 of `tracks` is the second track of
        // the main tractor.
        for (size_t t = 1; t < tracks.size(); ++t) project.tracks.push_back(track(*tracks[t]));
        return project;
    }

private:
    const Element& producerOf(const Element& entry) {
        const std::string id = entry.attribute("producer").value_or("");
        auto producer = producers_.find(id);
        if (producer == producers_.end()) throw Fault("an entry names no producer: " + id);
        return *producer->second;
    }

    // Joins a relative path to the document's root: "clips/a.mov" under "/media" becomes
    // "/media/clips/a.mov". Absolute and empty paths, and documents without a root, leave the text
    // as it is.
    std::string absolute(const std::string& resource) const {
        if (resource.empty() || resource[0] == '/' || rootFolder_.empty()) return resource;
        return rootFolder_ + "/" + resource;
    }

    // Frames, or MLT's clock form "HH:MM:SS.mmm", which Kdenlive writes.
    int64_t frames(const std::string& text, const std::string& what) const {
        if (text.find(':') == std::string::npos) return integer(text, what);
        int hours = 0, minutes = 0;
        double seconds = 0;
        if (std::sscanf(text.c_str(), "%d:%d:%lf", &hours, &minutes, &seconds) != 3)
            throw Fault("not a time: " + what + " \"" + text + "\"");
        // Rounded to the nearest frame because the product is seldom exact in doubles:
        // "00:00:04.080" at 25 frames a second is 4.08 * 25, frame 102, and truncation could yield
        // 101.
        return std::llround((hours * 3600.0 + minutes * 60.0 + seconds) * fps_);
    }

    // Follows a track of the main tractor to its own tractor, and from there to the two playlists
    // that make it up. Clips may lie only in the first; the second is for mixes and may hold
    // nothing but blanks.
    Track track(const Element& trackElement) {
        const std::string id = trackElement.attribute("producer").value_or("");
        auto tractor = containers_.find(id);
        if (tractor == containers_.end() || tractor->second->name != "tractor")
            throw Fault("a timeline track that is no tractor: " + id);
        auto props = properties(*tractor->second);
        Track t;
        t.name = props["kdenlive:track_name"];
        t.audio = props["kdenlive:audio_track"] == "1";
        const std::vector<const Element*> playlists = tractor->second->childrenNamed("track");
        if (playlists.size() != 2) throw Fault("a track of " + std::to_string(playlists.size()) + " playlists: " + id);
        for (size_t k = 0; k < playlists.size(); ++k) {
            // Both playlists must hide the kind the track does not carry: "video" on an audio
            // track, "audio" on a video track. A missing attribute fails too.
            if (playlists[k]->attribute("hide") != (t.audio ? "video" : "audio"))
                throw Fault("a track that does not hide the other kind: " + id);
            auto playlist = containers_.find(playlists[k]->attribute("producer").value_or(""));
            if (playlist == containers_.end() || playlist->second->name != "playlist")
                throw Fault("a track's playlist is missing: " + id);
            // Playlists store no positions, so a clip's start is the sum of the blanks and entries
            // before it. The count begins anew for each playlist.
            int64_t at = 0;
            for (const Element& item : playlist->second->children) {
                if (item.name == "blank") {
                    at += frames(item.attribute("length").value_or(""), "blank length");
                } else if (item.name == "entry") {
                    if (k == 1) throw Fault("the mix playlist of " + id + " holds a clip");
                    const Element& producer = producerOf(item);
                    auto producerProps = properties(producer);
                    const int64_t in = frames(item.attribute("in").value_or(""), "in");
                    const int64_t out = frames(item.attribute("out").value_or(""), "out");
                    // Entries must begin at the first frame of their producer, so `in` is not kept
                    // in Clip.
                    if (in != 0 || out < in) throw Fault("an entry out of its clip");
                    auto entryProps = properties(item);
                    t.clips.push_back({absolute(producerProps["resource"]), integer(entryProps["kdenlive:id"], "kdenlive:id"),
                                       at, out - in + 1});
                    // `out` is the last frame shown, hence the + 1: after a blank of 50, an entry
                    // from 0 to 24 starts at 50, lasts 25 and moves `at` to 75.
                    at += out - in + 1;
                }
            }
        }
        return t;
    }

    // Reads the guides from JSON text held in a document property; an absent or empty property
    // means no guides.
    void readGuides(const std::string& json, Project& project) {
        if (json.empty()) return;
        simdjson::dom::parser parser;
        simdjson::dom::array guides;
        if (parser.parse(simdjson::padded_string(json)).get(guides) != simdjson::SUCCESS)
            throw Fault("the guides are no JSON list");
        for (simdjson::dom::element guide : guides) {
            std::string_view comment;
            int64_t pos = 0, type = -1;
            // Each get() returns an error code that is nonzero on failure, so the chain stops at
            // the first field that is missing or of the wrong type. The category must be there but
            // is not kept.
            if (guide["comment"].get(comment) || guide["pos"].get(pos) || guide["type"].get(type))
                throw Fault("a guide without its comment, position or category");
            // `comment` is a view into memory the parser owns, so it is copied before the parser
            // goes out of scope.
            project.guides.push_back({std::string(comment), pos});
        }
    }

    void readGroups(const std::string& json, Project& project) {
        if (json.empty()) return;
        simdjson::dom::parser parser;
        simdjson::dom::array groups;
        if (parser.parse(simdjson::padded_string(json)).get(groups) != simdjson::SUCCESS)
            throw Fault("the groups are no JSON list");
        for (simdjson::dom::element group : groups) {
            std::string_view type;
            simdjson::dom::array children;
            if (group["type"].get(type) || group["children"].get(children)) throw Fault("a group of no form");
            // Other kinds of group are passed over before their children are examined, so the leaf
            // rules below bind AVSplit groups only.
            if (type != "AVSplit") continue;
            std::vector<std::string> leaves;
            for (simdjson::dom::element child : children) {
                std::string_view data, leaf;
                if (child["data"].get(data) || child["leaf"].get(leaf) || leaf != "clip")
                    throw Fault("a group's leaf of no form");
                leaves.emplace_back(data);
            }
            project.groups.push_back(leaves);
        }
    }

    std::string rootFolder_;
    double fps_ = 25;
    std::map<std::string, const Element*> producers_;
    std::map<std::string, const Element*> containers_;
};

}  // namespace

// Counts clips on audio and video tracks alike, so picture and sound placed on two tracks count as
// two.
size_t Project::clipCount() const {
    size_t n = 0;
    for (const Track& track : tracks) n += track.clips.size();
    return n;
}

// `error` may be null and is written only on failure. XML errors and the faults of the Reader
// arrive through the same string.
std::optional<Project> read(std::string_view document, std::string* error) {
    std::string why;
    std::optional<Element> root = testing_xml::parse(document, &why);
    if (!root) {
        if (error) *error = why;
        return std::nullopt;
    }
    try {
        return Reader().read(*root);
    } catch (const std::exception& fault) {
        if (error) *error = fault.what();
        return std::nullopt;
    }
}

}  // namespace tallyhive::testing_kdenlive
