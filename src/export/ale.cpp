#include "export/ale.h"

#include "export/utf8_sequence.h"
#include "time/saturating.h"
#include "time/timecode.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

// The layout is Avid's: a "Heading" line and its tab-separated pairs, an empty line, "Column" and
// the column names, an empty line, "Data" and a row per clip, every row as many fields as columns.
namespace tallyhive::Ale {
namespace {

using Layout = SequenceLayout;

constexpr std::string_view kColumns[] = {"Name",   "Tracks",      "Start",  "End",          "Duration",
                                         "Tape",   "Source File", "Camera", "Auxiliary TC1"};
// Media Composer takes up to this many audio tracks in a bin's Tracks column from a log; the other
// writers give a clip at most as many.
constexpr int64_t kMostChannels = 8;

// Media Composer's names for the project formats a picture size stands for.
std::string_view videoFormat(int64_t width, int64_t height) {
    if (height == 1080 && width <= 1920) return "1080";
    if (height == 720) return "720";
    if (height == 576) return "PAL";
    if (height == 486 || height == 480) return "NTSC";
    return "CUSTOM";
}

std::string framesPerSecond(const FrameRate& rate) {
    std::string label = rate.label();
    if (!label.empty() && label.back() != '*') return label;
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", rate.fps());
    return text;
}

// Timecode frames of a rate's timecode base in frames of the rate: a 50 or 60 fps clip counts two
// of its frames to one of those.
int64_t framesPerTimecodeFrame(const FrameRate& rate) { return std::max<int64_t>(rate.timebase / rate.tcBase(), 1); }

class BinWriter {
public:
    explicit BinWriter(const Layout& layout) : layout_(layout) {}

    std::string document() {
        out_.reserve(512 + 160 * itemCount());
        out_ += "Heading\n";
        pair("FIELD_DELIM", "TABS");
        pair("VIDEO_FORMAT", videoFormat(layout_.width, layout_.height));
        pair("AUDIO_FORMAT", "48khz");
        pair("FPS", framesPerSecond(layout_.rate));
        out_ += "\nColumn\n";
        for (size_t c = 0; c < std::size(kColumns); ++c) {
            if (c > 0) out_ += '\t';
            out_ += kColumns[c];
        }
        out_ += "\n\nData\n";
        for (const Layout::CameraTracks& camera : layout_.cameras)
            for (const Layout::Track& track : camera.tracks)
                for (const Layout::Item& item : track.items) writeRow(item, camera);
        return std::move(out_);
    }

private:
    size_t itemCount() const {
        size_t items = 0;
        for (const Layout::CameraTracks& camera : layout_.cameras)
            for (const Layout::Track& track : camera.tracks) items += track.items.size();
        return items;
    }

    void pair(std::string_view key, std::string_view value) {
        out_ += key;
        out_ += '\t';
        out_ += value;
        out_ += '\n';
    }

    // A field's text: a tab or a line break would end the field or the row, and other control
    // characters mean nothing to a bin, so all become spaces; bytes that are not UTF-8 become U+FFFD.
    void field(std::string_view text) {
        size_t i = 0;
        while (i < text.size()) {
            const auto byte = static_cast<uint8_t>(text[i]);
            if (byte < 0x20 || byte == 0x7F) {
                out_ += ' ';
                ++i;
            } else if (byte < 0x80) {
                out_ += text[i++];
            } else if (const size_t length = utf8Sequence(text.substr(i))) {
                out_.append(text.substr(i, length));
                i += length;
            } else {
                out_ += "\xEF\xBF\xBD";
                ++i;
            }
        }
    }

    void writeRow(const Layout::Item& item, const Layout::CameraTracks& camera) {
        const Layout::File& file = layout_.files[item.file];
        field(layout_.fileName(file));
        out_ += '\t';
        if (item.picture) out_ += 'V';
        // A sound file has at least one track, whatever its reader said; a soundless movie has none.
        const int64_t channels =
            file.soundless ? 0 : std::min(item.picture ? file.channels : std::max<int64_t>(file.channels, 1), kMostChannels);
        for (int64_t k = 1; k <= channels; ++k) out_ += "A" + std::to_string(k);
        out_ += '\t';
        // The clip's own timecode, at its own timecode base: what its media carries.
        const int64_t base = file.rate.tcBase();
        const bool drop = file.startTC && file.startTC->dropFrame;
        const int64_t first = file.startTC ? file.startTC->frameCount(base) : 0;
        const int64_t perFrame = framesPerTimecodeFrame(file.rate);
        // Whole timecode frames, the last one begun counting, without a sum that could overflow.
        const int64_t frames = std::max<int64_t>(item.frames, 1);
        const int64_t length = frames / perFrame + (frames % perFrame != 0 ? 1 : 0);
        out_ += Timecode::fromFrameCount(first, base, drop).string();
        out_ += '\t';
        out_ += Timecode::fromFrameCount(saturatingAdd(first, length), base, drop).string();
        out_ += '\t';
        out_ += Timecode::fromFrameCount(length, base, false).string();
        out_ += '\t';
        field(camera.camera);
        out_ += '\t';
        field(layout_.fileName(file));
        out_ += '\t';
        field(camera.camera);
        out_ += '\t';
        // The time of day it is placed at: the sequence's start timecode and the clip's frame in it,
        // counted without drop as that start is, round the clock.
        const FrameRate& rate = layout_.rate;
        const int64_t day = saturatingMul(86400, rate.tcBase());
        int64_t placed = saturatingAdd(layout_.startFrame, item.start / framesPerTimecodeFrame(rate)) % day;
        if (placed < 0) placed += day;
        out_ += Timecode::fromFrameCount(placed, rate.tcBase(), false).string();
        out_ += '\n';
    }

    const Layout& layout_;
    std::string out_;
};

}  // namespace

std::string write(const SequenceLayout& layout) { return BinWriter(layout).document(); }

std::string exportBin(const SessionDoc& doc, const std::vector<CameraPlan>& plans, const std::optional<TimeZone>& zone) {
    return write(layoutSequence(doc, plans, zone));
}

}  // namespace tallyhive::Ale
