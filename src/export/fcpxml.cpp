#include "export/fcpxml.h"

#include "export/path_url.h"
#include "export/xml_writer.h"
#include "time/saturating.h"
#include "time/timecode.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string_view>

// Elements, attributes and their order follow Apple's FCPXML 1.10 document type definition, which
// Final Cut Pro checks a document against before it reads a byte of it.
namespace tallyhive::Fcpxml {
namespace {

using Layout = SequenceLayout;

constexpr std::string_view kVersion = "1.10";
constexpr int64_t kNtscDenominator = 1001;

// Keys of the Info inspector's fields: Final Cut Pro's multicam assembly goes by Camera Angle or
// Camera Name, DaVinci Resolve's by the reel.
constexpr std::string_view kReel = "com.apple.proapps.studio.reel";
constexpr std::string_view kAngle = "com.apple.proapps.studio.angle";
constexpr std::string_view kCameraName = "com.apple.proapps.mio.cameraName";

// One frame of `rate` in seconds, as a fraction.
struct FrameDuration {
    int64_t numerator;
    int64_t denominator;
};

FrameDuration frameDuration(const FrameRate& rate) {
    const int64_t timebase = std::max<int64_t>(rate.timebase, 1);
    return rate.ntsc ? FrameDuration{kNtscDenominator, saturatingMul(timebase, 1000)} : FrameDuration{1, timebase};
}

// `frames` of `rate` as FCPXML writes a time: "0s", "12s" or "1001/30000s", in lowest terms.
std::string timeOf(int64_t frames, const FrameRate& rate) {
    const FrameDuration d = frameDuration(rate);
    // Kept off the lowest 64-bit number, whose magnitude has no 64-bit form.
    int64_t numerator = std::max(saturatingMul(frames, d.numerator), -std::numeric_limits<int64_t>::max());
    int64_t denominator = d.denominator;
    const int64_t divisor = std::gcd(numerator, denominator);
    if (divisor > 1) {
        numerator /= divisor;
        denominator /= divisor;
    }
    std::string text = std::to_string(numerator);
    if (denominator != 1) text += "/" + std::to_string(denominator);
    return text + "s";
}

// Timecode frames of a rate's timecode base in frames of the rate: a 50 or 60 fps clip counts two
// of its frames to one of those.
int64_t framesPerTimecodeFrame(const FrameRate& rate) { return std::max<int64_t>(rate.timebase / rate.tcBase(), 1); }

// A sound file has at least one channel, whatever its reader said; a movie may have none, and a
// soundless one has none.
int64_t soundChannels(const SequenceLayout::File& file) {
    if (file.soundless) return 0;
    return file.picture ? file.channels : std::max<int64_t>(file.channels, 1);
}

class DocumentWriter {
public:
    explicit DocumentWriter(const Layout& layout) : layout_(layout) {
        formatOf_.assign(layout.files.size(), 0);
        formats_.push_back({layout.rate, layout.width, layout.height});
        for (size_t i = 0; i < layout.files.size(); ++i) {
            const Layout::File& file = layout.files[i];
            if (!file.picture) continue;
            const Format format{file.rate, file.width, file.height};
            size_t f = 0;
            while (f < formats_.size() && !(formats_[f] == format)) ++f;
            if (f == formats_.size()) formats_.push_back(format);
            formatOf_[i] = f + 1;
        }
        // Picture tracks in lanes above the gap, a later one higher; sound-only tracks below it.
        int64_t above = 0, below = 0;
        for (const Layout::CameraTracks& camera : layout.cameras) {
            std::vector<int64_t>& lanes = lanes_.emplace_back();
            for (const Layout::Track& track : camera.tracks) lanes.push_back(track.picture ? ++above : -++below);
        }
    }

    std::string document() {
        xml_.expectSize(4096 + 900 * layout_.files.size() + 400 * itemCount());
        xml_.declaration();
        xml_.lineBreak();
        xml_.doctype("fcpxml");
        xml_.lineBreak();
        xml_.open("fcpxml");
        xml_.attribute("version", kVersion);
        xml_.lineBreak();
        writeResources();
        xml_.open("library");
        xml_.lineBreak();
        xml_.open("event");
        xml_.attribute("name", layout_.name);
        xml_.lineBreak();
        xml_.open("project");
        title_.assign(layout_.name);
        title_ += " SYNC MAP";
        xml_.attribute("name", title_);
        xml_.lineBreak();
        writeSequence();
        xml_.close();  // project
        xml_.lineBreak();
        xml_.close();  // event
        xml_.lineBreak();
        xml_.close();  // library
        xml_.lineBreak();
        xml_.close();  // fcpxml
        xml_.lineBreak();
        return xml_.take();
    }

private:
    struct Format {
        FrameRate rate;
        int64_t width;
        int64_t height;
        bool operator==(const Format&) const = default;
    };

    size_t itemCount() const {
        size_t items = 0;
        for (const Layout::CameraTracks& camera : layout_.cameras)
            for (const Layout::Track& track : camera.tracks) items += track.items.size();
        return items;
    }

    // The file's first frame: its start timecode counted in its own frames, or 0 without one.
    std::string mediaStart(const Layout::File& file) const {
        if (!file.startTC) return "0s";
        const int64_t frames =
            saturatingMul(file.startTC->frameCount(file.rate.tcBase()), framesPerTimecodeFrame(file.rate));
        return timeOf(frames, file.rate);
    }

    void writeResources() {
        xml_.open("resources");
        xml_.lineBreak();
        for (size_t f = 0; f < formats_.size(); ++f) {
            xml_.open("format");
            xml_.attribute("id", "f", static_cast<int64_t>(f) + 1);
            xml_.attribute("frameDuration", timeOf(1, formats_[f].rate));
            xml_.attribute("width", std::max<int64_t>(formats_[f].width, 1));
            xml_.attribute("height", std::max<int64_t>(formats_[f].height, 1));
            xml_.close();
            xml_.lineBreak();
        }
        for (size_t i = 0; i < layout_.files.size(); ++i) writeAsset(i);
        xml_.close();
        xml_.lineBreak();
    }

    void writeAsset(size_t index) {
        const Layout::File& file = layout_.files[index];
        xml_.open("asset");
        xml_.attribute("id", "a", static_cast<int64_t>(index) + 1);
        xml_.attribute("name", layout_.fileName(file));
        xml_.attribute("start", mediaStart(file));
        xml_.attribute("duration", timeOf(std::max<int64_t>(file.frames, 1), file.rate));
        if (file.picture) {
            xml_.attribute("hasVideo", 1);
            xml_.attribute("format", "f", static_cast<int64_t>(formatOf_[index]));
            xml_.attribute("videoSources", 1);
        }
        if (const int64_t channels = soundChannels(file); channels >= 1) {
            xml_.attribute("hasAudio", 1);
            xml_.attribute("audioSources", 1);
            xml_.attribute("audioChannels", channels);
            xml_.attribute("audioRate", file.sampleRate);
        } else if (file.soundless) {
            // Said outright, so that an importer does not look for sound the file lacks.
            xml_.attribute("hasAudio", 0);
        }
        xml_.open("media-rep");
        xml_.attribute("kind", "original-media");
        url_.clear();
        PremiereXML::appendFileURL(url_, layout_.filePath(file));
        xml_.attribute("src", url_);
        xml_.close();
        const std::string& camera = layout_.cameras[file.camera].camera;
        xml_.open("metadata");
        for (std::string_view key : {kReel, kAngle, kCameraName}) {
            xml_.open("md");
            xml_.attribute("key", key);
            xml_.attribute("value", camera);
            xml_.close();
        }
        xml_.close();
        xml_.close();
        xml_.lineBreak();
    }

    void writeSequence() {
        const FrameRate& rate = layout_.rate;
        // Counted in timecode frames, as the sequence's start timecode.
        const std::string start = timeOf(saturatingMul(layout_.startFrame, framesPerTimecodeFrame(rate)), rate);
        const std::string duration = timeOf(layout_.duration, rate);
        xml_.open("sequence");
        xml_.attribute("format", "f", 1);
        xml_.attribute("duration", duration);
        xml_.attribute("tcStart", start);
        xml_.attribute("tcFormat", "NDF");
        xml_.attribute("audioLayout", "stereo");
        xml_.attribute("audioRate", "48k");
        xml_.lineBreak();
        xml_.open("spine");
        xml_.lineBreak();
        // The gap's own time begins where the sequence's does, so a clip's offset on it is the
        // sequence's start timecode plus the clip's frame.
        xml_.open("gap");
        xml_.attribute("name", "Gap");
        xml_.attribute("offset", start);
        xml_.attribute("start", start);
        xml_.attribute("duration", duration);
        xml_.lineBreak();
        for (size_t c = 0; c < layout_.cameras.size(); ++c)
            for (size_t lane = 0; lane < layout_.cameras[c].tracks.size(); ++lane)
                for (const Layout::Item& item : layout_.cameras[c].tracks[lane].items) writeClip(item, c, lanes_[c][lane]);
        for (const Layout::Marker& marker : layout_.markers) {
            xml_.open("marker");
            xml_.attribute("start", at(marker.frame));
            xml_.attribute("duration", timeOf(1, rate));
            xml_.attribute("value", marker.name);
            xml_.close();
            xml_.lineBreak();
        }
        xml_.close();  // gap
        xml_.lineBreak();
        xml_.close();  // spine
        xml_.lineBreak();
        xml_.close();  // sequence
        xml_.lineBreak();
    }

    // Sequence frame `frame` on the gap's time.
    std::string at(int64_t frame) const {
        const int64_t first = saturatingMul(layout_.startFrame, framesPerTimecodeFrame(layout_.rate));
        return timeOf(saturatingAdd(first, frame), layout_.rate);
    }

    void writeClip(const Layout::Item& item, size_t camera, int64_t lane) {
        const Layout::File& file = layout_.files[item.file];
        const Layout::CameraTracks& tracks = layout_.cameras[camera];
        xml_.open("asset-clip");
        xml_.attribute("ref", "a", static_cast<int64_t>(item.file) + 1);
        xml_.attribute("lane", lane);
        xml_.attribute("offset", at(item.start));
        xml_.attribute("name", layout_.fileName(file));
        xml_.attribute("start", mediaStart(file));
        xml_.attribute("duration", timeOf(item.end - item.start, layout_.rate));
        if (file.startTC) xml_.attribute("tcFormat", file.startTC->dropFrame ? "DF" : "NDF");
        // Roles with the camera as subrole: "video.CAM A", "dialogue.SOUND".
        if (item.picture) {
            role_.assign("video.");
            role_ += tracks.camera;
            xml_.attribute("videoRole", role_);
        }
        if (soundChannels(file) >= 1) {
            role_.assign("dialogue.");
            role_ += tracks.camera;
            xml_.attribute("audioRole", role_);
        }
        xml_.close();
        xml_.lineBreak();
    }

    const Layout& layout_;
    std::vector<Format> formats_;   // the sequence's first, then each picture file's own
    std::vector<size_t> formatOf_;  // by file: the index in formats_ plus 1; 0 for a sound file
    std::vector<std::vector<int64_t>> lanes_;  // by camera and track
    XmlWriter xml_;
    std::string title_;
    std::string url_;
    std::string role_;
};

}  // namespace

std::string write(const SequenceLayout& layout) { return DocumentWriter(layout).document(); }

std::string exportDocument(const SessionDoc& doc, const std::vector<CameraPlan>& plans,
                           const std::optional<TimeZone>& zone) {
    return write(layoutSequence(doc, plans, zone));
}

}  // namespace tallyhive::Fcpxml
