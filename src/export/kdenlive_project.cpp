#include "export/kdenlive_project.h"

#include "export/mlt_profile.h"
#include "export/xml_writer.h"
#include "session/json_writer.h"
#include "time/rounding.h"
#include "time/saturating.h"

#include <algorithm>
#include <string_view>

// The structure is that of the projects Kdenlive 22.12 (Debian 12's) saves: the bin is the playlist
// "main_bin" with the document's properties; each timeline track is a tractor of two playlists (the
// second for same-track mixes) under the main tractor, audio tracks first, over "black_track";
// internal transitions mix every audio track and blend every video track onto what lies below.
namespace tallyhive::KdenliveProject {
namespace {

using Layout = SequenceLayout;

// The release the document is written for: Debian 12's melt, which Kdenlive 22.12 runs on.
constexpr std::string_view kMltVersion = "7.12.0";
// The project document version of Kdenlive 22.04 to 22.12; later releases convert it on opening.
constexpr std::string_view kDocumentVersion = "1.04";
// Kdenlive's bin numbers its clips from 2.
constexpr int64_t kFirstClipId = 2;
// Kdenlive marks the transitions and filters it makes itself with this number, and keeps them to
// itself: the user sees neither.
constexpr int64_t kInternal = 237;
// Kdenlive's black track is as long as MLT's longest producer.
constexpr int64_t kEndless = 2147483647;

class ProjectWriter {
public:
    explicit ProjectWriter(const Layout& layout) : layout_(layout) {
        // A file's clip is as long as its file at the sequence's rate, which every use shares.
        lengths_.assign(layout.files.size(), 1);
        for (const Layout::CameraTracks& camera : layout.cameras)
            for (const Layout::Track& track : camera.tracks)
                for (const Layout::Item& item : track.items)
                    lengths_[item.file] = std::max(lengths_[item.file], item.end - item.start);
        // Audio tracks lie below the video tracks, the first nearest to them: the first camera's
        // sound is A1 and its picture V1, and a later camera's picture lies above an earlier one's.
        // A lane of soundless movies has no audio track: Kdenlive drops an audio entry of a file
        // without sound and tells the user the project has problems.
        for (size_t c = layout.cameras.size(); c-- > 0;)
            for (size_t lane = layout.cameras[c].tracks.size(); lane-- > 0;)
                if (layout.cameras[c].tracks[lane].sound) tracks_.push_back({c, lane, false});
        for (size_t c = 0; c < layout.cameras.size(); ++c)
            for (size_t lane = 0; lane < layout.cameras[c].tracks.size(); ++lane)
                if (layout.cameras[c].tracks[lane].picture) tracks_.push_back({c, lane, true});
    }

    std::string document() {
        xml_.expectSize(8192 + 700 * layout_.files.size() + 400 * itemCount());
        xml_.declaration();
        xml_.lineBreak();
        xml_.open("mlt");
        xml_.attribute("LC_NUMERIC", "C");
        xml_.attribute("version", kMltVersion);
        title_.assign(layout_.name);
        title_ += " SYNC MAP";
        xml_.attribute("title", title_);
        xml_.attribute("producer", "main_bin");
        xml_.lineBreak();
        writeMltProfile(xml_, layout_);
        xml_.lineBreak();
        for (size_t i = 0; i < layout_.files.size(); ++i) writeClip(i);
        writeBin();
        writeBlackTrack();
        for (size_t t = 0; t < tracks_.size(); ++t) writeTrack(t);
        writeTimeline();
        xml_.close();
        xml_.lineBreak();
        return xml_.take();
    }

private:
    struct TrackOf {
        size_t camera;
        size_t lane;
        bool picture;
    };

    size_t itemCount() const {
        size_t items = 0;
        for (const Layout::CameraTracks& camera : layout_.cameras)
            for (const Layout::Track& track : camera.tracks) items += track.items.size();
        return items;
    }

    static int64_t clipId(size_t file) { return static_cast<int64_t>(file) + kFirstClipId; }

    void property(std::string_view name, std::string_view value) {
        xml_.open("property");
        xml_.attribute("name", name);
        xml_.text(value);
        xml_.close();
        xml_.lineBreak();
    }
    void property(std::string_view name, int64_t value) {
        xml_.open("property");
        xml_.attribute("name", name);
        xml_.text(value);
        xml_.close();
        xml_.lineBreak();
    }

    // A bin clip. Kdenlive reads the file itself on opening and completes what it needs.
    void writeClip(size_t index) {
        const Layout::File& file = layout_.files[index];
        xml_.open("producer");
        xml_.attribute("id", "producer", static_cast<int64_t>(index));
        xml_.attribute("in", 0);
        xml_.attribute("out", lengths_[index] - 1);
        xml_.lineBreak();
        property("length", lengths_[index]);
        property("eof", "pause");
        property("resource", layout_.filePath(file));
        property("mlt_service", "avformat-novalidate");
        property("kdenlive:clipname", layout_.fileName(file));
        property("kdenlive:folderid", -1);
        property("kdenlive:id", clipId(index));
        xml_.close();
        xml_.lineBreak();
    }

    void writeBin() {
        xml_.open("playlist");
        xml_.attribute("id", "main_bin");
        xml_.lineBreak();
        property("kdenlive:docproperties.version", kDocumentVersion);
        // Kdenlive names the project's cache folder after it: a number of milliseconds, here those of
        // the sequence's first frame, so that the same sync map gives the same document.
        property("kdenlive:docproperties.documentid", saturatingMul(roundHalfAway(layout_.origin), 1000));
        property("kdenlive:docproperties.audioChannels", 2);
        property("kdenlive:docproperties.compositing", 1);
        property("kdenlive:docproperties.activeTrack", static_cast<int64_t>(firstVideoTrack()));
        property("kdenlive:docproperties.guides", guides());
        property("kdenlive:docproperties.groups", groups());
        property("xml_retain", 1);
        for (size_t i = 0; i < layout_.files.size(); ++i) {
            xml_.open("entry");
            xml_.attribute("producer", "producer", static_cast<int64_t>(i));
            xml_.attribute("in", 0);
            xml_.attribute("out", lengths_[i] - 1);
            xml_.close();
            xml_.lineBreak();
        }
        xml_.close();
        xml_.lineBreak();
    }

    size_t firstVideoTrack() const {
        for (size_t t = 0; t < tracks_.size(); ++t)
            if (tracks_[t].picture) return t;
        return 0;
    }

    // Guides, as Kdenlive keeps them: a JSON list of their frames and texts, in category 0.
    std::string guides() const {
        std::string out = "[";
        JsonWriter json(out);
        bool first = true;
        for (const Layout::Marker& marker : layout_.markers) {
            out += first ? "\n" : ",\n";
            first = false;
            out += "{\"comment\":";
            json.string(marker.name);
            out += ",\"pos\":";
            json.integer(marker.frame);
            out += ",\"type\":0}";
        }
        out += "\n]\n";
        return out;
    }

    // Each clip's picture and sound move together, as Kdenlive groups a clip it splits onto a video
    // and an audio track: one group of two leaves, each "track:frame" with the tracks counted from
    // the lowest, the black track left out. A soundless movie stands alone.
    std::string groups() const {
        std::string out = "[";
        bool first = true;
        for (size_t c = 0; c < layout_.cameras.size(); ++c) {
            const Layout::CameraTracks& camera = layout_.cameras[c];
            for (size_t lane = 0; lane < camera.tracks.size(); ++lane) {
                const std::optional<size_t> video = trackIndex(c, lane, true);
                const std::optional<size_t> audio = trackIndex(c, lane, false);
                if (!video || !audio) continue;
                for (const Layout::Item& item : camera.tracks[lane].items) {
                    if (!item.picture || !item.sound) continue;
                    out += first ? "\n" : ",\n";
                    first = false;
                    out += "{\"children\":[";
                    leaf(out, *video, item.start);
                    out += ",";
                    leaf(out, *audio, item.start);
                    out += "],\"type\":\"AVSplit\"}";
                }
            }
        }
        out += "\n]\n";
        return out;
    }

    static void leaf(std::string& out, size_t track, int64_t frame) {
        out += "{\"data\":\"" + std::to_string(track) + ":" + std::to_string(frame) + "\",\"leaf\":\"clip\",\"type\":\"Leaf\"}";
    }

    std::optional<size_t> trackIndex(size_t camera, size_t lane, bool picture) const {
        for (size_t t = 0; t < tracks_.size(); ++t)
            if (tracks_[t].camera == camera && tracks_[t].lane == lane && tracks_[t].picture == picture) return t;
        return std::nullopt;
    }

    // Black under every track, so that a gap shows black and is silent.
    void writeBlackTrack() {
        xml_.open("producer");
        xml_.attribute("id", "black_track");
        xml_.attribute("in", 0);
        xml_.attribute("out", layout_.duration - 1);
        xml_.lineBreak();
        property("length", kEndless);
        property("eof", "continue");
        property("resource", "black");
        property("mlt_service", "color");
        property("mlt_image_format", "rgba");
        property("set.test_audio", 0);
        xml_.close();
        xml_.lineBreak();
    }

    // A timeline track: its clips in time order, the time between them blank, and the empty second
    // playlist Kdenlive keeps for mixes.
    void writeTrack(size_t t) {
        const TrackOf& of = tracks_[t];
        const Layout::CameraTracks& camera = layout_.cameras[of.camera];
        const Layout::Track& track = camera.tracks[of.lane];
        const auto playlist = static_cast<int64_t>(2 * t);
        xml_.open("playlist");
        xml_.attribute("id", "playlist", playlist);
        xml_.lineBreak();
        if (!of.picture) property("kdenlive:audio_track", 1);
        int64_t at = 0;
        for (const Layout::Item& item : track.items) {
            if (of.picture ? !item.picture : !item.sound) continue;
            if (item.start > at) {
                xml_.open("blank");
                xml_.attribute("length", item.start - at);
                xml_.close();
                xml_.lineBreak();
            }
            xml_.open("entry");
            xml_.attribute("producer", "producer", static_cast<int64_t>(item.file));
            xml_.attribute("in", 0);
            xml_.attribute("out", item.end - item.start - 1);
            xml_.lineBreak();
            property("kdenlive:id", clipId(item.file));
            xml_.close();
            xml_.lineBreak();
            at = item.end;
        }
        xml_.close();
        xml_.lineBreak();
        xml_.open("playlist");
        xml_.attribute("id", "playlist", playlist + 1);
        xml_.lineBreak();
        if (!of.picture) property("kdenlive:audio_track", 1);
        xml_.close();
        xml_.lineBreak();

        xml_.open("tractor");
        xml_.attribute("id", "tractor", static_cast<int64_t>(t));
        xml_.attribute("in", 0);
        xml_.attribute("out", layout_.duration - 1);
        xml_.lineBreak();
        if (!of.picture) property("kdenlive:audio_track", 1);
        trackName_.assign(camera.camera);
        if (of.lane > 0) trackName_ += " " + std::to_string(of.lane + 1);
        property("kdenlive:track_name", trackName_);
        for (int64_t k = 0; k < 2; ++k) {
            xml_.open("track");
            xml_.attribute("hide", of.picture ? "audio" : "video");
            xml_.attribute("producer", "playlist", playlist + k);
            xml_.close();
            xml_.lineBreak();
        }
        xml_.close();
        xml_.lineBreak();
    }

    void writeTimeline() {
        xml_.open("tractor");
        xml_.attribute("id", "tractor", static_cast<int64_t>(tracks_.size()));
        xml_.attribute("in", 0);
        xml_.attribute("out", layout_.duration - 1);
        xml_.lineBreak();
        xml_.open("track");
        xml_.attribute("producer", "black_track");
        xml_.close();
        xml_.lineBreak();
        for (size_t t = 0; t < tracks_.size(); ++t) {
            xml_.open("track");
            xml_.attribute("producer", "tractor", static_cast<int64_t>(t));
            xml_.close();
            xml_.lineBreak();
        }
        for (size_t t = 0; t < tracks_.size(); ++t) {
            xml_.open("transition");
            xml_.attribute("id", "transition", static_cast<int64_t>(t));
            xml_.lineBreak();
            property("a_track", 0);
            property("b_track", static_cast<int64_t>(t) + 1);
            if (tracks_[t].picture) {
                property("compositing", 0);
                property("distort", 0);
                property("rotate_center", 0);
                property("mlt_service", "qtblend");
            } else {
                property("mlt_service", "mix");
                property("kdenlive_id", "mix");
                property("accepts_blanks", 1);
                property("sum", 1);
            }
            property("always_active", 1);
            property("internal_added", kInternal);
            xml_.close();
            xml_.lineBreak();
        }
        xml_.close();
        xml_.lineBreak();
    }

    const Layout& layout_;
    std::vector<int64_t> lengths_;
    std::vector<TrackOf> tracks_;  // bottom to top, as the main tractor lists them
    XmlWriter xml_;
    std::string title_;
    std::string trackName_;
};

}  // namespace

std::string write(const SequenceLayout& layout) { return ProjectWriter(layout).document(); }

std::string exportProject(const SessionDoc& doc, const std::vector<CameraPlan>& plans,
                          const std::optional<TimeZone>& zone) {
    return write(layoutSequence(doc, plans, zone));
}

}  // namespace tallyhive::KdenliveProject
