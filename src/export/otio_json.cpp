#include "export/otio_json.h"

#include "export/path_url.h"
#include "session/json_writer.h"

#include <charconv>
#include <cmath>
#include <string_view>

// Objects follow OpenTimelineIO's published serialized schema as of release 0.15 (the field lists of
// its "Serialized Data" document): Timeline.1, Stack.1, Track.1, Clip.2, Gap.1, ExternalReference.1,
// Marker.2, TimeRange.1 and RationalTime.1. Every field of each is written, in that document's order
// after OTIO_SCHEMA, so that a strict reader finds nothing missing.
namespace tallyhive::OtioJson {
namespace {

using Layout = SequenceLayout;

class TimelineWriter {
public:
    explicit TimelineWriter(const Layout& layout) : layout_(layout), json_(out_) {}

    std::string document() {
        // About what a clip takes on its two tracks with the gaps before it, so that the text grows once.
        out_.reserve(2048 + 2100 * itemCount());
        raw("{\"OTIO_SCHEMA\":\"Timeline.1\",\"metadata\":{},\"name\":");
        title_.assign(layout_.name);
        title_ += " SYNC MAP";
        json_.string(title_);
        raw(",\"global_start_time\":");
        // Counted in timecode frames, as the sequence's start timecode; a 50 or 60 fps sequence
        // counts two of its frames to one of those.
        const int64_t perTimecodeFrame = layout_.rate.timebase / layout_.rate.tcBase();
        rationalTime(static_cast<double>(layout_.startFrame * perTimecodeFrame), layout_.rate.fps());
        raw(",\n\"tracks\":{\"OTIO_SCHEMA\":\"Stack.1\",\"metadata\":{},\"name\":\"tracks\",\"source_range\":null,"
            "\"effects\":[],\"markers\":[");
        bool first = true;
        for (const Layout::Marker& marker : layout_.markers) {
            raw(first ? "\n" : ",\n");
            first = false;
            writeMarker(marker);
        }
        raw("],\"enabled\":true,\"children\":[");
        first = true;
        for (bool video : {true, false}) {
            for (const Layout::CameraTracks& camera : layout_.cameras) {
                for (size_t lane = 0; lane < camera.tracks.size(); ++lane) {
                    if (video && !camera.tracks[lane].picture) continue;
                    raw(first ? "\n" : ",\n");
                    first = false;
                    writeTrack(camera, lane, video);
                    // Each further file of a recorder's file set on a sound track of its own.
                    const size_t width = video ? 1 : layout_.setWidth(camera.tracks[lane]);
                    for (size_t channel = 2; channel <= width; ++channel) {
                        raw(",\n");
                        writeTrack(camera, lane, false, static_cast<int64_t>(channel));
                    }
                }
            }
        }
        raw("]}}\n");
        return std::move(out_);
    }

private:
    size_t itemCount() const {
        size_t items = 0;
        for (const Layout::CameraTracks& camera : layout_.cameras)
            for (const Layout::Track& track : camera.tracks) items += track.items.size();
        return items;
    }

    void raw(std::string_view text) { out_.append(text); }

    // Shortest round trip, always with a point or an exponent, so that every reader takes it for the
    // double OpenTimelineIO keeps.
    void real(double value) {
        if (!std::isfinite(value)) value = 0;
        char buffer[32];
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
        std::string_view text(buffer, static_cast<size_t>(end - buffer));
        out_.append(text);
        if (text.find_first_of(".e") == std::string_view::npos) out_.append(".0");
    }

    void rationalTime(double value, double rate) {
        raw("{\"OTIO_SCHEMA\":\"RationalTime.1\",\"rate\":");
        real(rate);
        raw(",\"value\":");
        real(value);
        raw("}");
    }

    void timeRange(double start, double startRate, double duration, double durationRate) {
        raw("{\"OTIO_SCHEMA\":\"TimeRange.1\",\"duration\":");
        rationalTime(duration, durationRate);
        raw(",\"start_time\":");
        rationalTime(start, startRate);
        raw("}");
    }

    void writeMarker(const Layout::Marker& marker) {
        const double fps = layout_.rate.fps();
        raw("{\"OTIO_SCHEMA\":\"Marker.2\",\"metadata\":{},\"name\":");
        json_.string(marker.name);
        raw(",\"color\":\"RED\",\"marked_range\":");
        timeRange(static_cast<double>(marker.frame), fps, 0, fps);
        raw("}");
    }

    // `channel` 2 or more: the track of that channel's files of the sets on the lane, named by the
    // recorder's name for it.
    void writeTrack(const Layout::CameraTracks& camera, size_t lane, bool video, int64_t channel = 1) {
        const double fps = layout_.rate.fps();
        raw("{\"OTIO_SCHEMA\":\"Track.1\",\"metadata\":{},\"name\":");
        trackName_.assign(camera.camera);
        if (lane > 0) trackName_ += " " + std::to_string(lane + 1);
        if (channel >= 2) {
            const std::string_view named = layout_.channelName(camera.tracks[lane], channel);
            trackName_ += " ";
            trackName_ += named.empty() ? "ch " + std::to_string(channel) : std::string(named);
        }
        json_.string(trackName_);
        raw(",\"source_range\":null,\"effects\":[],\"markers\":[],\"enabled\":true,\"children\":[");
        int64_t at = 0;
        bool first = true;
        for (const Layout::Item& item : camera.tracks[lane].items) {
            if (video && !item.picture) continue;
            const Layout::File& carrier = layout_.channelFile(layout_.files[item.file], channel);
            if (channel >= 2 && &carrier == &layout_.files[item.file]) continue;
            if (item.start > at) {
                raw(first ? "\n" : ",\n");
                first = false;
                raw("{\"OTIO_SCHEMA\":\"Gap.1\",\"metadata\":{},\"name\":\"\",\"source_range\":");
                timeRange(0, fps, static_cast<double>(item.start - at), fps);
                raw(",\"effects\":[],\"markers\":[],\"enabled\":true}");
            }
            raw(first ? "\n" : ",\n");
            first = false;
            writeClip(item, carrier, camera);
            at = item.end;
        }
        raw("],\"kind\":");
        raw(video ? "\"Video\"}" : "\"Audio\"}");
    }

    // The camera's name, which multicam tools group by, under the keys OpenTimelineIO's own adapters
    // read: the reel of its CMX 3600 adapter, beside the camera and, for a sound recorder, its role;
    // then what the recorder wrote of the take.
    void writeClipMetadata(const Layout::CameraTracks& camera, const RecorderMeta* take) {
        raw("{\"camera\":");
        json_.string(camera.camera);
        raw(",\"cmx_3600\":{\"reel\":");
        json_.string(camera.camera);
        raw("}");
        if (camera.recorder) raw(",\"role\":\"dialogue\"");
        writeTake(take);
        raw("}");
    }

    // The clip's media start at its file's start timecode, counted in the file's frames; its length
    // on the track is counted in the sequence's.
    void writeClip(const Layout::Item& item, const Layout::File& file, const Layout::CameraTracks& camera) {
        const double fileFps = file.rate.fps();
        double mediaStart = 0;
        if (file.startTC) {
            const int64_t perTimecodeFrame = file.rate.timebase / file.rate.tcBase();
            mediaStart = static_cast<double>(file.startTC->frameCount(file.rate.tcBase()) * perTimecodeFrame);
        }
        const std::string_view name = layout_.fileName(file);
        raw("{\"OTIO_SCHEMA\":\"Clip.2\",\"metadata\":");
        writeClipMetadata(camera, layout_.recorderOf(layout_.files[item.file]));
        raw(",\"name\":");
        json_.string(name);
        raw(",\"source_range\":");
        timeRange(mediaStart, fileFps, static_cast<double>(item.end - item.start), layout_.rate.fps());
        raw(",\"effects\":[],\"markers\":[],\"enabled\":true,\"media_references\":{\"DEFAULT_MEDIA\":"
            "{\"OTIO_SCHEMA\":\"ExternalReference.1\",\"metadata\":{},\"name\":");
        json_.string(name);
        raw(",\"available_range\":");
        timeRange(mediaStart, fileFps, static_cast<double>(file.frames), fileFps);
        raw(",\"available_image_bounds\":null,\"target_url\":");
        url_.clear();
        PremiereXML::appendFileURL(url_, layout_.filePath(file));
        json_.string(url_);
        raw("}},\"active_media_reference_key\":\"DEFAULT_MEDIA\"}");
    }

    // What the recorder wrote of the take, under the writer's own key as OpenTimelineIO's adapters
    // keep theirs: ,"tallyhive":{"scene":…,"take":…,"tape":…,"circled":…,…}; nothing when it wrote nothing.
    void writeTake(const RecorderMeta* take) {
        if (!take) return;
        raw(",\"tallyhive\":{\"project\":");
        json_.string(take->project);
        raw(",\"scene\":");
        json_.string(take->scene);
        raw(",\"take\":");
        json_.string(take->take);
        raw(",\"tape\":");
        json_.string(take->tape);
        raw(",\"circled\":");
        json_.boolean(take->circled);
        raw(",\"note\":");
        json_.string(take->note);
        raw(",\"tracks\":[");
        for (size_t i = 0; i < take->trackNames.size(); ++i) {
            if (i > 0) raw(",");
            json_.string(take->trackNames[i]);
        }
        raw("]}");
    }

    const Layout& layout_;
    std::string out_;
    JsonWriter json_;
    std::string title_;
    std::string trackName_;
    std::string url_;
};

}  // namespace

std::string write(const SequenceLayout& layout) { return TimelineWriter(layout).document(); }

std::string exportTimeline(const SessionDoc& doc, const std::vector<CameraPlan>& plans,
                           const std::optional<TimeZone>& zone) {
    return write(layoutSequence(doc, plans, zone));
}

}  // namespace tallyhive::OtioJson
