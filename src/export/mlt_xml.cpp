/*
 * Turns a finished sequence layout into the text of an MLT project, in one pass over a single XML
 * writer. Lengths are gathered first, because a producer is written before the playlists that use
 * it. Producers come next, then the background, the picture playlists, the sound playlists and
 * last the tractor that stacks them. The parts refer to each other by number alone: file index
 * plus one names a producer, and a running count names a playlist. Whoever changes the order of
 * writing must keep these numbers in step.
 */
#include "export/mlt_xml.h"

#include "export/mlt_profile.h"
#include "export/xml_writer.h"

#include <algorithm>
#include <string_view>

namespace tallyhive::MltXml {
namespace {

using Layout = SequenceLayout;

// The release the document is written for: Debian 12's melt.
constexpr std::string_view kMltVersion = "7.12.0";

// Holds the state of one document while it is written. It keeps a reference to the layout, so the
// layout must outlive it, and nothing resets the writer, so each document takes a new object.
class ProjectWriter {
public:
    explicit ProjectWriter(const Layout& layout) : layout_(layout) {
        // A file's producer is as long as its clip: the sequence frames of its first use, which every
        // later use shares (a file's length on the timeline comes from the file alone).
        lengths_.assign(layout.files.size(), 0);
        for (const Layout::CameraTracks& camera : layout.cameras)
            for (const Layout::Track& track : camera.tracks)
                for (const Layout::Item& item : track.items) {
                    // The longest use wins: a file used for 100 and for 101 frames gets 101, so no
                    // entry runs past the end of its producer.
                    lengths_[item.file] = std::max(lengths_[item.file], item.end - item.start);
                    // The other files of a set are played over the same span as the item's file,
                    // so they need its length even where no item names them.
                    for (size_t member : layout.files[item.file].members)
                        lengths_[member] = std::max(lengths_[member], item.end - item.start);
                }
    }

    std::string document() {
        // A size estimate only: 10 files and 50 items ask for 4096 + 4000 + 8000 = 16096.
        xml_.expectSize(4096 + 400 * layout_.files.size() + 160 * itemCount());
        xml_.declaration();
        xml_.lineBreak();
        xml_.open("mlt");
        xml_.attribute("LC_NUMERIC", "C");
        xml_.attribute("version", kMltVersion);
        writeTitle();
        xml_.lineBreak();
        writeProfile();
        for (size_t i = 0; i < layout_.files.size(); ++i) writeProducer(i);
        writeBackground();
        // Numbers run on across both loops, pictures first, so that one count tells the two kinds
        // apart. Two picture lanes take 1 and 2; if the first lane's set is three files wide, its
        // sound takes 3, 4 and 5, and the second lane's sound takes 6.
        int64_t playlist = 0;
        for (const Layout::CameraTracks& camera : layout_.cameras)
            for (size_t lane = 0; lane < camera.tracks.size(); ++lane)
                if (camera.tracks[lane].picture) writePlaylist(++playlist, camera, lane, true);
        const int64_t pictures = playlist;
        for (const Layout::CameraTracks& camera : layout_.cameras)
            for (size_t lane = 0; lane < camera.tracks.size(); ++lane) {
                writePlaylist(++playlist, camera, lane, false);
                // Each further file of a recorder's file set on a sound track of its own.
                for (size_t channel = 2; channel <= layout_.setWidth(camera.tracks[lane]); ++channel)
                    writePlaylist(++playlist, camera, lane, false, static_cast<int64_t>(channel));
            }
        writeTractor(pictures, playlist);
        xml_.close();
        xml_.lineBreak();
        return xml_.take();
    }

private:
    size_t itemCount() const {
        size_t items = 0;
        for (const Layout::CameraTracks& camera : layout_.cameras)
            for (const Layout::Track& track : camera.tracks) items += track.items.size();
        return items;
    }

    // Adds to the start tag of the root, so it must run before any child is opened. The tractor
    // repeats title_ later and relies on this call having filled it.
    void writeTitle() {
        title_.assign(layout_.name);
        title_ += " SYNC MAP";
        xml_.attribute("title", title_);
    }

    void writeProfile() {
        writeMltProfile(xml_, layout_);
        xml_.lineBreak();
    }

    void property(std::string_view name, std::string_view value) {
        xml_.open("property");
        xml_.attribute("name", name);
        xml_.text(value);
        xml_.close();
    }
    void property(std::string_view name, int64_t value) {
        xml_.open("property");
        xml_.attribute("name", name);
        xml_.text(value);
        xml_.close();
    }

    // What the recorder wrote of the take: Shotcut shows its comment in the clip's properties; the
    // fields keep their own names for anything that reads the project.
    void writeTake(const RecorderMeta& take) {
        // A slate and a note are joined as "slate: note"; either one alone stands without the
        // colon, and with neither the property is left out.
        std::string comment = take.slate();
        if (!take.note.empty()) comment += (comment.empty() ? "" : ": ") + take.note;
        if (!comment.empty()) property("shotcut:comment", comment);
        if (!take.project.empty()) property("tallyhive:project", take.project);
        if (!take.scene.empty()) property("tallyhive:scene", take.scene);
        if (!take.take.empty()) property("tallyhive:take", take.take);
        if (!take.tape.empty()) property("tallyhive:tape", take.tape);
        // Written even when it is 0, unlike the text fields, which are left out when empty.
        property("tallyhive:circled", take.circled ? 1 : 0);
        if (!take.note.empty()) property("tallyhive:note", take.note);
        std::string tracks;
        // An empty name keeps its place between the commas, so that later names still match their
        // position in the list.
        for (size_t i = 0; i < take.trackNames.size(); ++i) tracks += (i == 0 ? "" : ", ") + take.trackNames[i];
        if (!tracks.empty()) property("tallyhive:tracks", tracks);
    }

    void writeProducer(size_t index) {
        const Layout::File& file = layout_.files[index];
        // A file that no item uses has length 0 here; at least one frame keeps its out point from
        // becoming -1.
        const int64_t length = std::max<int64_t>(lengths_[index], 1);
        xml_.open("producer");
        xml_.attribute("id", "producer", static_cast<int64_t>(index) + 1);
        xml_.attribute("in", 0);
        xml_.attribute("out", length - 1);
        property("length", length);
        property("eof", "pause");
        property("resource", layout_.filePath(file));
        property("mlt_service", "avformat");
        property("shotcut:caption", layout_.fileName(file));
        // A null result means there is no take to describe, and the producer gets no take
        // properties.
        if (const RecorderMeta* take = layout_.recorderOf(file)) writeTake(*take);
        xml_.close();
        xml_.lineBreak();
    }

    // Black under every track, so that a gap shows black and is silent.
    void writeBackground() {
        xml_.open("producer");
        xml_.attribute("id", "black");
        xml_.attribute("in", 0);
        xml_.attribute("out", layout_.duration - 1);
        property("length", layout_.duration);
        property("eof", "pause");
        property("resource", "#000000");
        property("mlt_service", "color");
        property("set.test_audio", 0);
        xml_.close();
        xml_.lineBreak();
        xml_.open("playlist");
        xml_.attribute("id", "background");
        entry("black", 0, layout_.duration);
        xml_.close();
        xml_.lineBreak();
    }

    void entry(std::string_view producer, int64_t number, int64_t length) {
        xml_.open("entry");
        // Producer numbers start at 1, which leaves 0 free to mean that the producer is given by
        // name, as for the background.
        if (number > 0)
            xml_.attribute("producer", "producer", number);
        else
            xml_.attribute("producer", producer);
        xml_.attribute("in", 0);
        // The out point is the last frame played, not the one after it: 50 frames run from 0 to
        // 49.
        xml_.attribute("out", length - 1);
        xml_.close();
    }

    // A track's picture (`picture`) or its sound: its clips in time order, the time between them blank.
    // `channel` 2 or more: that channel's files of the sets on the lane, named by the recorder's name.
    void writePlaylist(int64_t id, const Layout::CameraTracks& camera, size_t lane, bool picture, int64_t channel = 1) {
        const Layout::Track& track = camera.tracks[lane];
        xml_.open("playlist");
        xml_.attribute("id", "playlist", id);
        property(picture ? "shotcut:video" : "shotcut:audio", 1);
        // The second lane of camera "A" is named "A 2", and its channel 2 without a recorder's
        // name "A 2 ch 2"; the first lane carries no number.
        trackName_.assign(camera.camera);
        if (lane > 0) trackName_ += " " + std::to_string(lane + 1);
        if (channel >= 2) {
            const std::string_view named = layout_.channelName(track, channel);
            trackName_ += " ";
            trackName_ += named.empty() ? "ch " + std::to_string(channel) : std::string(named);
        }
        property("shotcut:name", trackName_);
        xml_.lineBreak();
        // The first frame not yet filled. Items at 100 to 150 and 180 to 200 give a blank of 100,
        // an entry of 50, a blank of 30 and an entry of 20. This needs items in time order without
        // overlap, since an entry's place follows solely from the lengths before it.
        int64_t at = 0;
        for (const Layout::Item& item : track.items) {
            if (picture && !item.picture) continue;
            const Layout::File& carrier = layout_.channelFile(layout_.files[item.file], channel);
            // Getting the item's own file back means its set has nothing for this channel.
            // Skipping it keeps that sound from being mixed in twice, and as the position does not
            // move, the next blank covers the skipped time.
            if (channel >= 2 && &carrier == &layout_.files[item.file]) continue;
            if (item.start > at) {
                xml_.open("blank");
                xml_.attribute("length", item.start - at);
                xml_.close();
            }
            // The file's index is found from its address, so the carrier must be a reference into
            // the layout's own files, not a copy.
            entry({}, static_cast<int64_t>(&carrier - layout_.files.data()) + 1, item.end - item.start);
            xml_.lineBreak();
            at = item.end;
        }
        xml_.close();
        xml_.lineBreak();
    }

    void writeTractor(int64_t pictures, int64_t playlists) {
        xml_.open("tractor");
        xml_.attribute("id", "tractor0");
        xml_.attribute("title", title_);
        xml_.attribute("in", 0);
        xml_.attribute("out", layout_.duration - 1);
        property("shotcut", 1);
        xml_.lineBreak();
        writeMarkers();
        xml_.open("track");
        xml_.attribute("producer", "background");
        xml_.close();
        xml_.lineBreak();
        for (int64_t i = 1; i <= playlists; ++i) {
            xml_.open("track");
            xml_.attribute("producer", "playlist", i);
            // Picture and sound playlists use the same producers, so each track hides the half
            // that the other kind supplies; otherwise a movie's sound would be heard twice.
            xml_.attribute("hide", i <= pictures ? "audio" : "video");
            xml_.close();
            xml_.lineBreak();
        }
        // Each picture track over what lies below it, each sound track into the mix; track 0 is the
        // background.
        for (int64_t i = 1; i <= playlists; ++i) {
            xml_.open("transition");
            xml_.attribute("id", "transition", i);
            property("a_track", 0);
            // Playlist i is also track i, because the background was listed first and the
            // playlists follow in number order.
            property("b_track", i);
            if (i <= pictures) {
                property("mlt_service", "composite");
                property("fill", 1);
            } else {
                property("mlt_service", "mix");
                property("sum", 1);
            }
            property("always_active", 1);
            xml_.close();
            xml_.lineBreak();
        }
        xml_.close();
        xml_.lineBreak();
    }

    // Points, at their frames, in Shotcut's form; Kdenlive reads a project's guides its own way.
    void writeMarkers() {
        if (layout_.markers.empty()) return;
        xml_.open("properties");
        xml_.attribute("name", "shotcut:markers");
        xml_.lineBreak();
        int64_t n = 0;
        for (const Layout::Marker& marker : layout_.markers) {
            xml_.open("properties");
            // The empty prefix leaves the bare number as the name: "0", "1" and so on.
            xml_.attribute("name", {}, n++);
            property("text", marker.name);
            property("start", marker.frame);
            property("end", marker.frame);
            property("color", "#ff0000");
            xml_.close();
            xml_.lineBreak();
        }
        xml_.close();
        xml_.lineBreak();
    }

    const Layout& layout_;
    std::vector<int64_t> lengths_;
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

}  // namespace tallyhive::MltXml
