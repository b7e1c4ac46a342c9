/*
 * Turns FCPXML text into a Document of frame positions, failing at the first thing that breaks the
 * format. The text is parsed into an element tree, the whole tree is held against a table of
 * allowed attributes and children, and only then are references followed and times converted. The
 * later steps lean on that order, since they look up just the elements they need and would pass
 * over a stray one elsewhere. Faults travel as exceptions inside the file and leave it as an empty
 * result with a message.
 */
#include "fcpxml_reader.h"

#include "xml_dom.h"

#include <limits>
#include <map>
#include <set>
#include <stdexcept>

namespace tallyhive::testing_fcpxml {
namespace {

using testing_xml::Element;
// Wide enough for a 64-bit numerator times a 32-bit denominator, which can overflow int64_t. The
// `__extension__` keeps GCC and Clang from warning about the non-standard type in pedantic builds.
__extension__ typedef __int128 Wide;

struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the document type definition allows of each element the exporter writes.
struct Rules {
    // An attribute outside this set is a fault, so a new one in the exporter needs an entry here
    // first.
    std::set<std::string> attributes;
    // Must be present; an empty value still counts as present.
    std::set<std::string> required;
    // An attribute without an entry here may hold any text as far as `check` is concerned.
    std::map<std::string, std::set<std::string>> values;  // enumerated attributes
    // Children, group after group, each group's elements in any number; nothing else.
    std::vector<std::set<std::string>> children;
};

// Built once, on the first call. A name may appear among an element's children without a row of
// its own, such as "clip": it passes its parent's check and then faults in its own, as an element
// the checks do not know.
const std::map<std::string, Rules>& dtd() {
    static const std::set<std::string> clipItems{"audio", "video", "clip", "title", "mc-clip", "ref-clip",
                                                 "sync-clip", "asset-clip", "audition", "gap"};
    // What may be connected to a gap or clip. Unlike `clipItems` it has "caption" and "spine" but
    // no "gap".
    static const std::set<std::string> anchorItems{"audio", "video", "clip", "title", "caption", "mc-clip",
                                                   "ref-clip", "sync-clip", "asset-clip", "audition", "spine"};
    static const std::set<std::string> markerItems{"marker", "chapter-marker", "rating", "keyword", "analysis-marker"};
    // Copies `clipItems`, so it has to stay declared after it.
    static const std::set<std::string> spineItems = [] {
        std::set<std::string> items = clipItems;
        items.insert("transition");
        return items;
    }();
    static const std::set<std::string> audioRates{"32k", "44.1k", "48k", "88.2k", "96k", "176.4k", "192k"};
    // Each row gives attributes, required attributes, enumerated values and child groups, in the
    // order of the fields of `Rules`. An empty last entry means that the element may hold no
    // children. The sets above are copied in, so they must be declared before this table.
    static const std::map<std::string, Rules> rules{
        {"fcpxml", {{"version"}, {"version"}, {{"version", {"1.10"}}}, {{"import-options"}, {"resources"}, {"library"}}}},
        {"resources", {{}, {}, {}, {{"asset", "effect", "format", "media", "locator"}}}},
        {"format",
         {{"id", "name", "frameDuration", "fieldOrder", "width", "height", "paspH", "paspV", "colorSpace", "projection",
           "stereoscopic"},
          {"id"},
          {},
          {}}},
        {"asset",
         {{"id", "name", "uid", "start", "duration", "hasVideo", "format", "hasAudio", "videoSources", "audioSources",
           "audioChannels", "audioRate", "customLUTOverride", "colorSpaceOverride", "projectionOverride",
           "stereoscopicOverride", "auxVideoFlags"},
          {"id"},
          {},
          {{"media-rep"}, {"metadata"}}}},
        {"media-rep",
         {{"kind", "sig", "src", "suggestedFilename"}, {"src"}, {{"kind", {"original-media", "proxy-media"}}}, {{"bookmark"}}}},
        {"metadata", {{}, {}, {}, {{"md"}}}},
        {"md",
         {{"key", "value", "editable", "type", "displayName", "description", "source"},
          {"key"},
          {{"editable", {"0", "1"}}, {"type", {"string", "boolean", "integer", "float", "date", "timecode"}}},
          {{"array"}}}},
        {"library", {{"location", "colorProcessing"}, {}, {{"colorProcessing", {"standard", "wide", "wide-hdr"}}}, {{"event", "smart-collection"}}}},
        {"event",
         {{"name", "uid"},
          {},
          {},
          {{"clip", "audition", "mc-clip", "ref-clip", "sync-clip", "asset-clip", "collection-folder",
            "keyword-collection", "smart-collection", "project"}}}},
        {"project", {{"name", "uid", "id", "modDate"}, {}, {}, {{"sequence"}}}},
        {"sequence",
         {{"format", "duration", "tcStart", "tcFormat", "audioLayout", "audioRate", "renderFormat", "keywords"},
          {"format"},
          {{"tcFormat", {"DF", "NDF"}}, {"audioLayout", {"mono", "stereo", "surround"}}, {"audioRate", audioRates}},
          {{"note"}, {"spine"}, {"metadata"}}}},
        {"spine", {{"lane", "offset", "name", "format"}, {}, {}, {spineItems}}},
        {"gap",
         {{"name", "offset", "start", "duration", "enabled"},
          {"duration"},
          {{"enabled", {"0", "1"}}},
          {{"note"}, anchorItems, markerItems, {"metadata"}}}},
        {"asset-clip",
         {{"ref", "lane", "offset", "name", "start", "duration", "enabled", "srcEnable", "audioStart", "audioDuration",
           "format", "tcStart", "tcFormat", "modDate", "audioRole", "videoRole"},
          {"ref"},
          {{"enabled", {"0", "1"}}, {"srcEnable", {"all", "audio", "video"}}, {"tcFormat", {"DF", "NDF"}}},
          {{"note"}, {"conform-rate"}, {"timeMap"}, anchorItems, markerItems, {"audio-channel-source"}, {"metadata"}}}},
        {"marker", {{"start", "duration", "value", "completed", "note"}, {"start", "value"}, {}, {}}},
    };
    return rules;
}

// Checks `e` and everything below it against the rules; an element the exporter never writes is a
// fault too, so that nothing goes unchecked.
void check(const Element& e) {
    // An element's own attributes are checked before its children, so the first fault reported is
    // the outermost one on the way down.
    auto rules = dtd().find(e.name);
    if (rules == dtd().end()) throw Fault("an element the checks do not know: " + e.name);
    for (const auto& [name, value] : e.attributes) {
        if (!rules->second.attributes.count(name)) throw Fault(e.name + " has no attribute " + name);
        auto allowed = rules->second.values.find(name);
        if (allowed != rules->second.values.end() && !allowed->second.count(value))
            throw Fault(e.name + "'s " + name + " may not be \"" + value + "\"");
    }
    for (const std::string& name : rules->second.required)
        if (!e.attributes.count(name)) throw Fault(e.name + " lacks " + name);
    // The group index only moves forward, which is what enforces order. In a sequence, "spine"
    // moves it from 0 to 1 and "metadata" to 2; a "spine" after that runs it to 3, past the last
    // group, and faults. A repeated name stays in its group and passes, so counts are left to
    // `only`.
    size_t group = 0;
    for (const Element& child : e.children) {
        while (group < rules->second.children.size() && !rules->second.children[group].count(child.name)) ++group;
        if (group == rules->second.children.size()) throw Fault(e.name + " may not hold " + child.name + " there");
        check(child);
    }
    // Blank text is let through, as indentation between tags is no content.
    if (!e.text.empty() && e.text.find_first_not_of(" \t\r\n") != std::string::npos)
        throw Fault(e.name + " holds text");
}

// Takes the whole text or nothing: "12x" converts to 12 but uses 2 of 3 characters, so it faults.
// Empty text and values beyond 64 bits make `stoll` throw, and that becomes a Fault naming `what`.
int64_t integer(const std::string& text, const std::string& what) {
    size_t used = 0;
    int64_t value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        throw Fault("not a number: " + what);
    }
    if (used != text.size()) throw Fault("not a number: " + what);
    return value;
}

// A time: "N/Ds" or "Ns", a 64-bit numerator over a positive 32-bit denominator.
struct Time {
    int64_t numerator = 0;
    // Stays 1 for the "Ns" form, so "5s" is 5/1.
    int64_t denominator = 1;
};

// "1001/30000s" gives 1001 and 30000, kept as written and not reduced. An absent attribute and a
// bare "s" are both faults, so callers can pass an optional attribute straight in.
Time time(const std::optional<std::string>& text, const std::string& what) {
    if (!text || text->size() < 2 || text->back() != 's') throw Fault("not a time: " + what);
    const std::string body = text->substr(0, text->size() - 1);
    const size_t slash = body.find('/');
    Time t;
    // Without a slash `find` gives npos, and `substr(0, npos)` is the whole body.
    t.numerator = integer(body.substr(0, slash), what);
    if (slash != std::string::npos) t.denominator = integer(body.substr(slash + 1), what);
    // The bound also keeps the products in `frames` within 128 bits.
    if (t.denominator <= 0 || t.denominator > std::numeric_limits<uint32_t>::max())
        throw Fault("a time's denominator beyond 32 bits: " + what);
    return t;
}

// `t` counted in frames of `frame`, which it must fall on exactly.
int64_t frames(Time t, Time frame, const std::string& what) {
    // Dividing t by the frame is multiplying by its inverse, done in integers so nothing is
    // rounded. For 1001/250s in frames of 1001/30000s, top is 1001 * 30000 = 30030000 and bottom
    // 250 * 1001 = 250250, which gives 120 frames.
    const Wide top = static_cast<Wide>(t.numerator) * frame.denominator;
    const Wide bottom = static_cast<Wide>(t.denominator) * frame.numerator;
    if (bottom == 0) throw Fault("a frame of no duration");
    // 1/50s in frames of 1/25s leaves 25 % 50 = 25, half a frame, and faults.
    if (top % bottom != 0) throw Fault(what + " falls between frames");
    return static_cast<int64_t>(top / bottom);
}

// Works byte by byte, so a UTF-8 letter written as several escapes comes out as its bytes in
// order. A '%' with fewer than two characters after it is copied as it stands.
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            // `stoi` throws its own exception where no hex digit follows; `read` catches that as
            // well as Fault.
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// None and several are both faults. The reference points into the parsed tree and lasts only as
// long as the tree does.
const Element& only(const Element& parent, const std::string& name) {
    const std::vector<const Element*> found = parent.childrenNamed(name);
    if (found.size() != 1) throw Fault(parent.name + " must hold one " + name);
    return *found[0];
}

Document readDocument(const Element& root) {
    // Needed besides `check`, which accepts any element it has rules for as the top one.
    if (root.name != "fcpxml") throw Fault("the root is not fcpxml");
    check(root);
    const Element& resources = only(root, "resources");
    std::map<std::string, const Element*> ids;  // every id, unique across the document
    for (const Element& e : resources.children) {
        const std::string id = e.attribute("id").value_or("");
        // `emplace` leaves the first entry in place and reports false for a repeated id.
        if (!ids.emplace(id, &e).second) throw Fault("the id " + id + " twice");
    }
    // Looks up by id and by kind, so a clip whose `ref` names a format faults just as one that
    // names nothing.
    auto resource = [&](const std::optional<std::string>& id, const std::string& kind) -> const Element& {
        auto found = ids.find(id.value_or(""));
        if (found == ids.end() || found->second->name != kind) throw Fault("no " + kind + " " + id.value_or(""));
        return *found->second;
    };

    const Element& event = only(only(root, "library"), "event");
    const Element& project = only(event, "project");
    const Element& sequence = only(project, "sequence");
    Document doc;
    doc.event = event.attribute("name").value_or("");
    doc.project = project.attribute("name").value_or("");
    const Element& format = resource(sequence.attribute("format"), "format");
    // The unit for everything on the sequence's timeline. It is passed on unreduced, so a
    // comparison with a frame duration in lowest terms also tests how the exporter wrote it.
    const Time frame = time(format.attribute("frameDuration"), "the sequence's frame duration");
    doc.frameNumerator = frame.numerator;
    doc.frameDenominator = frame.denominator;
    // The rules leave width optional; if it is absent, the empty text faults in `integer`.
    doc.width = integer(format.attribute("width").value_or(""), "width");
    doc.height = integer(format.attribute("height").value_or(""), "height");
    doc.startFrame = frames(time(sequence.attribute("tcStart"), "tcStart"), frame, "tcStart");
    doc.duration = frames(time(sequence.attribute("duration"), "duration"), frame, "the sequence's duration");
    doc.tcFormat = sequence.attribute("tcFormat").value_or("");

    const Element& spine = only(sequence, "spine");
    const Element& gap = only(spine, "gap");
    // The gap's offset is counted on the sequence's timeline, which begins at tcStart and not at
    // 0.
    if (frames(time(gap.attribute("offset"), "the gap's offset"), frame, "the gap's offset") != doc.startFrame)
        throw Fault("the gap does not begin the sequence");
    if (frames(time(gap.attribute("duration"), "the gap's duration"), frame, "the gap's duration") != doc.duration)
        throw Fault("the gap is not the sequence's length");
    // Clips and markers in the gap are timed on the gap's own clock, so its start is taken off to
    // count from the sequence's first frame. With a start at frame 90000, an offset at frame 90103
    // becomes 103.
    const int64_t gapStart = frames(time(gap.attribute("start"), "the gap's start"), frame, "the gap's start");
    for (const Element* c : gap.childrenNamed("asset-clip")) {
        Clip clip;
        clip.name = c->attribute("name").value_or("");
        // An absent lane reads as 0 and so faults below like a written 0.
        clip.lane = integer(c->attribute("lane").value_or("0"), "lane");
        if (clip.lane == 0) throw Fault("a connected clip in the spine's own lane");
        clip.start = frames(time(c->attribute("offset"), "offset"), frame, clip.name + "'s offset") - gapStart;
        clip.length = frames(time(c->attribute("duration"), "duration"), frame, clip.name + "'s duration");
        clip.tcFormat = c->attribute("tcFormat").value_or("");
        clip.videoRole = c->attribute("videoRole").value_or("");
        clip.audioRole = c->attribute("audioRole").value_or("");
        const Element& asset = resource(c->attribute("ref"), "asset");
        // An absent attribute compares unequal to "1" and so counts as false.
        clip.hasVideo = asset.attribute("hasVideo") == "1";
        clip.hasAudio = asset.attribute("hasAudio") == "1";
        clip.audioChannels = integer(asset.attribute("audioChannels").value_or("0"), "audioChannels");
        // A sound-only asset is counted in the sequence's frames; one with picture must name a
        // format, whose frame may differ from the sequence's.
        Time assetFrame = frame;
        if (clip.hasVideo) assetFrame = time(resource(asset.attribute("format"), "format").attribute("frameDuration"), "frameDuration");
        clip.frameNumerator = assetFrame.numerator;
        clip.frameDenominator = assetFrame.denominator;
        const Time mediaStart = time(c->attribute("start"), "start");
        if (time(asset.attribute("start"), "an asset's start").numerator * mediaStart.denominator !=
            mediaStart.numerator * time(asset.attribute("start"), "an asset's start").denominator)
            throw Fault(clip.name + " does not start at its media's first frame");
        // Counted in the asset's frames: for a 50 fps file in a 25 fps sequence, a start of 4/25s
        // is frame 8, not 4.
        clip.mediaStart = frames(mediaStart, assetFrame, clip.name + "'s start");
        const Element& media = only(asset, "media-rep");
        const std::string url = media.attribute("src").value_or("");
        if (url.rfind("file:///", 0) != 0) throw Fault("media that is no file URL: " + url);
        clip.path = percentDecoded(url.substr(7));
        // Metadata is optional, and a key that is missing leaves its field empty. Other keys are
        // ignored; if a key is repeated, the last one wins.
        if (const Element* metadata = asset.child("metadata")) {
            for (const Element* md : metadata->childrenNamed("md")) {
                const std::string key = md->attribute("key").value_or("");
                const std::string value = md->attribute("value").value_or("");
                if (key == "com.apple.proapps.studio.reel") clip.reel = value;
                if (key == "com.apple.proapps.studio.angle") clip.angle = value;
                if (key == "com.apple.proapps.mio.cameraName") clip.cameraName = value;
            }
        }
        doc.clips.push_back(clip);
    }
    for (const Element* m : gap.childrenNamed("marker"))
        doc.markers.push_back({m->attribute("value").value_or(""),
                               frames(time(m->attribute("start"), "a marker's start"), frame, "a marker") - gapStart});
    return doc;
}

}  // namespace

// `error` may be null, and is left untouched on success.
std::optional<Document> read(std::string_view text, std::string* error) {
    std::string why;
    std::optional<Element> root = testing_xml::parse(text, &why);
    if (!root) {
        if (error) *error = why;
        return std::nullopt;
    }
    try {
        // The Document holds copies of its strings and numbers, so it outlives `root`, which owns
        // the elements that the references inside `readDocument` point to.
        return readDocument(*root);
    } catch (const std::exception& fault) {
        if (error) *error = fault.what();
        return std::nullopt;
    }
}

}  // namespace tallyhive::testing_fcpxml
