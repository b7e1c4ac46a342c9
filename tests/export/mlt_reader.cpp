/*
 * Reads an MLT XML project into a Project by laying out its last tractor. One pass over the root's
 * children files producers' resources and playlists by id; each track of the tractor is then
 * resolved to a playlist, and that playlist's entries to producers, with positions summed along
 * the way. Transitions and markers are read from the tractor last. Problems are thrown inside
 * read() and caught at its end, so the caller gets either a complete Project or none.
 */
#include "mlt_reader.h"

#include "xml_dom.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace tallyhive::testing_mlt {
namespace {

using testing_xml::Element;

// Thrown by the helpers and by read() itself, and caught there together with the standard
// library's own exceptions.
struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A repeated name keeps its last text, and a missing one yields an empty string when looked up
// with [].
std::map<std::string, std::string> properties(const Element& e) {
    std::map<std::string, std::string> out;
    for (const Element* p : e.childrenNamed("property")) out[p->attribute("name").value_or("")] = p->text;
    return out;
}

// Takes an optional so that attributes can be passed straight in, an absent one being reported by
// name. Text without digits makes stoll throw, which read() catches as well.
int64_t integer(const std::optional<std::string>& text, const char* what) {
    if (!text) throw Fault(std::string("no ") + what);
    size_t used = 0;
    int64_t value = std::stoll(*text, &used);
    // Refuses trailing characters, which stoll ignores: "12px" is read as 12 with only 2 of 4
    // characters used.
    if (used != text->size()) throw Fault(std::string("not a number: ") + what);
    return value;
}

// Frames, or MLT's clock form "HH:MM:SS.mmm" that Shotcut and Kdenlive write, at `fps`.
int64_t frames(const std::optional<std::string>& text, const char* what, double fps) {
    if (!text || text->find(':') == std::string::npos) return integer(text, what);
    int hours = 0, minutes = 0;
    double seconds = 0;
    if (std::sscanf(text->c_str(), "%d:%d:%lf", &hours, &minutes, &seconds) != 3)
        throw Fault(std::string("not a time: ") + what);
    // Rounds because decimal seconds times the rate may land just beside a whole number:
    // "00:00:04.080" at 25 is meant as frame 102.
    return std::llround((hours * 3600.0 + minutes * 60.0 + seconds) * fps);
}

}  // namespace

// Runs in a fixed order: the rate before any time, the id maps before the tracks that use them.
// `playlists` points into `root`, which therefore must stay unchanged until the end.
std::optional<Project> read(std::string_view document, std::string* error) {
    std::string why;
    std::optional<Element> root = testing_xml::parse(document, &why);
    if (!root) {
        if (error) *error = why;
        return std::nullopt;
    }
    try {
        if (root->name != "mlt") throw Fault("the root is not mlt");
        Project project;
        const Element* profile = root->child("profile");
        if (!profile) throw Fault("no profile");
        project.width = integer(profile->attribute("width"), "width");
        project.height = integer(profile->attribute("height"), "height");
        project.rateNum = integer(profile->attribute("frame_rate_num"), "frame_rate_num");
        project.rateDen = integer(profile->attribute("frame_rate_den"), "frame_rate_den");
        if (project.rateNum <= 0 || project.rateDen <= 0) throw Fault("a rate of no frames");
        const double fps = static_cast<double>(project.rateNum) / static_cast<double>(project.rateDen);

        std::map<std::string, std::string> resources;  // producer id to file
        std::map<std::string, const Element*> playlists;
        for (const Element& e : root->children) {
            std::string id = e.attribute("id").value_or("");
            if (e.name == "producer") {
                auto props = properties(e);
                // emplace refuses an id already present, so a second definition is a fault and
                // does not replace the first.
                if (!resources.emplace(id, props["resource"]).second) throw Fault("producer twice: " + id);
                // Counts only producers with the avformat service; others still have their
                // resource filed, so that entries can name them.
                if (props["mlt_service"] == "avformat") ++project.producers;
            } else if (e.name == "playlist") {
                if (!playlists.emplace(id, &e).second) throw Fault("playlist twice: " + id);
            }
        }
        if (root->children.empty() || root->children.back().name != "tractor")
            throw Fault("the tractor, which melt plays, must come last");
        // melt plays the last element, so tracks, transitions and markers are taken from this
        // tractor alone.
        const Element& tractor = root->children.back();
        project.out = frames(tractor.attribute("out"), "tractor out", fps);
        for (const Element* track : tractor.childrenNamed("track")) {
            std::string id = track->attribute("producer").value_or("");
            auto playlist = playlists.find(id);
            if (playlist == playlists.end()) throw Fault("a track names no playlist: " + id);
            Track t;
            t.playlist = id;
            t.hide = track->attribute("hide").value_or("");
            t.name = properties(*playlist->second)["shotcut:name"];
            // The running position on this track, in frames. Blanks and entries advance it; other
            // children, such as properties, take no time.
            int64_t at = 0;
            for (const Element& item : playlist->second->children) {
                if (item.name == "blank") {
                    at += frames(item.attribute("length"), "blank length", fps);
                } else if (item.name == "entry") {
                    std::string producer = item.attribute("producer").value_or("");
                    auto resource = resources.find(producer);
                    if (resource == resources.end()) throw Fault("an entry names no producer: " + producer);
                    int64_t in = frames(item.attribute("in"), "in", fps);
                    int64_t out = frames(item.attribute("out"), "out", fps);
                    // Entries must start at their producer's first frame. `out` may equal `in`,
                    // which is a single frame.
                    if (in != 0 || out < in) throw Fault("an entry out of its producer");
                    t.entries.push_back({resource->second, producer, at, out - in + 1});
                    // Both ends are included: 0 to 24 is 25 frames, so an entry after a blank of
                    // 10 starts at 10 and the next item at 35.
                    at += out - in + 1;
                }
            }
            project.tracks.push_back(t);
        }
        for (const Element* transition : tractor.childrenNamed("transition")) {
            auto props = properties(*transition);
            // A transition without b_track gives empty text, which integer() cannot convert, so
            // the whole document is refused.
            project.transitions.push_back({props["mlt_service"], integer(props["b_track"], "b_track")});
        }
        // Markers are nested two deep: a properties element named shotcut:markers holds one
        // further properties element for each marker, whose text and start are ordinary
        // properties.
        for (const Element* group : tractor.childrenNamed("properties")) {
            if (group->attribute("name") != "shotcut:markers") continue;
            for (const Element* marker : group->childrenNamed("properties")) {
                auto props = properties(*marker);
                project.markers.push_back({props["text"], frames(props["start"], "marker start", fps)});
            }
        }
        return project;
    } catch (const std::exception& fault) {
        if (error) *error = fault.what();
        return std::nullopt;
    }
}

}  // namespace tallyhive::testing_mlt
