#include "export/premiere_xml.h"

#include "export/path_url.h"
#include "export/xml_text.h"
#include "time/master_time.h"
#include "time/rounding.h"
#include "time/saturating.h"
#include "time/timecode.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace tallyhive::PremiereXML {
namespace {

// A track carries one channel of its clips; Premiere's mono tracks stop being useful beyond eight.
constexpr int64_t kMostChannels = 8;
// Clips of one camera overlapping by this many frames or fewer share a track.
constexpr int64_t kSharedOverlap = 2;

void appendNumber(std::string& out, int64_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

std::string_view nameOf(const ClipFile& file) {
    std::string_view url = file.url;
    size_t slash = url.find_last_of('/');
    return slash == std::string_view::npos ? url : url.substr(slash + 1);
}

void appendRate(std::string& out, const FrameRate& rate) {
    out += "<rate><timebase>";
    appendNumber(out, rate.timebase);
    out += "</timebase><ntsc>";
    out += rate.ntsc ? "TRUE" : "FALSE";
    out += "</ntsc></rate>";
}

void appendFileReference(std::string& out, int64_t number) {
    out += "<file id=\"file-";
    appendNumber(out, number);
    out += "\"/>";
}

void appendFileElement(std::string& out, const ClipFile& file, int64_t number, const FrameRate& clipRate, int64_t frames,
                       const FrameRate& sequenceRate) {
    out += "<file id=\"file-";
    appendNumber(out, number);
    out += "\"><name>";
    appendEscaped(out, nameOf(file));
    out += "</name><pathurl>";
    // Percent-encoding leaves nothing that needs escaping.
    appendPathURL(out, file.url);
    out += "</pathurl>";
    appendRate(out, clipRate);
    out += "<duration>";
    appendNumber(out, frames);
    out += "</duration>";

    std::optional<Timecode> start = file.startTC;
    if (!start && file.startTCSeconds) start = Timecode::fromSeconds(*file.startTCSeconds, sequenceRate, false);
    if (start) {
        out += "<timecode>";
        appendRate(out, FrameRate{clipRate.tcBase(), clipRate.ntsc});
        out += "<string>";
        out += start->string();
        out += "</string><frame>";
        appendNumber(out, start->frameCount(clipRate.tcBase()));
        out += "</frame><displayformat>";
        out += start->dropFrame ? "DF" : "NDF";
        out += "</displayformat></timecode>";
    }

    out += "<media>";
    if (!file.audioOnly) {
        out += "<video><samplecharacteristics>";
        appendRate(out, clipRate);
        out += "<width>";
        appendNumber(out, file.width);
        out += "</width><height>";
        appendNumber(out, file.height);
        out += "</height></samplecharacteristics></video>";
    }
    out += "<audio><samplecharacteristics><depth>";
    out += file.audioOnly ? "24" : "16";
    out += "</depth><samplerate>";
    appendNumber(out, file.sampleRate);
    out += "</samplerate></samplecharacteristics><channelcount>";
    appendNumber(out, file.audioChannels);
    out += "</channelcount></audio></media></file>";
}

// One clip on one lane, with everything its items need.
struct Entry {
    const PlacedClip* clip = nullptr;
    int64_t start = 0;
    int64_t length = 1;
    int64_t end = 0;
    int64_t counter = 0;     // n: the item numbers are 10 n and 10 n + channel
    int64_t fileNumber = 0;  // the file table's number for its location
    bool writesFile = false;  // the first use of its location carries the whole file element
    int64_t frames = 0;      // D: the file's own frames, or the entry's length when it has none
    int64_t channels = 1;    // m
    FrameRate rate;          // the clip's rate, or the sequence's
};

struct Lane {
    std::vector<Entry> entries;
    int64_t channels = 1;  // C
    bool hasVideo = false;
};

void appendLinks(std::string& out, const Entry& entry) {
    const int64_t base = 10 * entry.counter;
    for (int64_t j = entry.clip->file.audioOnly ? 1 : 0; j <= entry.channels; ++j) {
        out += "<link><linkclipref>clipitem-";
        appendNumber(out, base + j);
        out += "</linkclipref><mediatype>";
        out += j == 0 ? "video" : "audio";
        out += "</mediatype><trackindex>";
        appendNumber(out, j == 0 ? 1 : j);
        out += "</trackindex></link>";
    }
}

void appendItemHead(std::string& out, const Entry& entry, int64_t item) {
    out += "<clipitem id=\"clipitem-";
    appendNumber(out, item);
    out += "\"><name>";
    appendEscaped(out, nameOf(entry.clip->file));
    out += "</name><enabled>TRUE</enabled><duration>";
    appendNumber(out, entry.frames);
    out += "</duration>";
    appendRate(out, entry.rate);
    out += "<start>";
    appendNumber(out, entry.start);
    out += "</start><end>";
    appendNumber(out, entry.end);
    out += "</end><in>0</in><out>";
    appendNumber(out, entry.frames);
    out += "</out>";
}

void appendFileText(std::string& out, const Entry& entry, const FrameRate& sequenceRate) {
    if (entry.writesFile)
        appendFileElement(out, entry.clip->file, entry.fileNumber, entry.rate, entry.frames, sequenceRate);
    else
        appendFileReference(out, entry.fileNumber);
}

constexpr std::string_view kTrackEnd = "<enabled>TRUE</enabled><locked>FALSE</locked></track>\n";

// Roughly the bytes an entry writes, so the document grows in one allocation.
size_t sizeHint(const Entry& entry) {
    size_t items = static_cast<size_t>(entry.channels) + (entry.clip->file.audioOnly ? 0 : 1);
    size_t name = entry.clip->file.url.size();
    size_t perItem = 260 + name + items * 110;
    return items * perItem + (entry.writesFile ? 720 + 4 * name : 0);
}

}  // namespace

std::string exportSequence(const SessionDoc& doc, const std::vector<CameraPlan>& plans,
                           const std::optional<TimeZone>& zone) {
    const TimeZone timeZone = zone ? *zone : doc.timeZone();
    const FrameRate R = doc.fps;
    const double F = R.fps();

    // Frame 0: the earliest of the clips and the session start, on a whole second.
    double origin = doc.startedAt;
    int64_t width = 1920;
    int64_t height = 1080;
    bool sized = false;
    for (const CameraPlan& plan : plans) {
        for (const PlacedClip& clip : plan.clips) {
            if (!clip.start) continue;
            if (*clip.start < origin) origin = *clip.start;
            if (!sized && !clip.file.audioOnly) {
                width = clip.file.width;
                height = clip.file.height;
                sized = true;
            }
        }
    }
    origin = std::floor(origin);

    // Lanes of every camera, numbered and tied to the file table in the order they are written.
    std::vector<std::vector<Lane>> cameras;
    cameras.reserve(plans.size());
    std::unordered_map<std::string_view, int64_t> fileTable;
    int64_t counter = 0;
    int64_t sequenceEnd = 0;
    size_t hint = 2048;
    std::vector<const PlacedClip*> placed;
    size_t placedCount = 0;
    for (const CameraPlan& plan : plans)
        for (const PlacedClip& clip : plan.clips) placedCount += clip.start ? 1 : 0;
    fileTable.reserve(placedCount);
    for (const CameraPlan& plan : plans) {
        placed.clear();
        for (const PlacedClip& clip : plan.clips)
            if (clip.start) placed.push_back(&clip);
        if (placed.empty()) continue;
        // A start that is not a number sorts as 0, like a missing one, so the order stays strict.
        auto key = [](const PlacedClip* clip) {
            double start = clip->start.value_or(0);
            return std::isnan(start) ? 0 : start;
        };
        std::stable_sort(placed.begin(), placed.end(),
                         [&](const PlacedClip* a, const PlacedClip* b) { return key(a) < key(b); });

        std::vector<Lane>& lanes = cameras.emplace_back();
        std::vector<int64_t> laneEnds;
        for (const PlacedClip* clip : placed) {
            int64_t length = std::max<int64_t>(1, roundHalfAway(clip->file.duration * F));
            int64_t start = roundHalfAway((*clip->start - origin) * F);
            size_t lane = 0;
            while (lane < laneEnds.size() && laneEnds[lane] > saturatingAdd(start, kSharedOverlap)) ++lane;
            if (lane == laneEnds.size()) {
                lanes.emplace_back();
                laneEnds.push_back(0);
            } else {
                start = std::max(start, laneEnds[lane]);
            }
            Entry entry;
            entry.clip = clip;
            entry.start = start;
            entry.length = length;
            lanes[lane].entries.push_back(entry);
            laneEnds[lane] = saturatingAdd(start, length);
        }

        for (Lane& lane : lanes) {
            int64_t most = 0;
            for (const Entry& entry : lane.entries) most = std::max(most, entry.clip->file.audioChannels);
            lane.channels = std::clamp<int64_t>(most, 1, kMostChannels);
            for (Entry& entry : lane.entries) {
                const ClipFile& file = entry.clip->file;
                entry.rate = file.rate.value_or(R);
                entry.frames = file.frames >= 1 ? file.frames : entry.length;
                entry.end = saturatingAdd(entry.start, entry.length);
                sequenceEnd = std::max(sequenceEnd, entry.end);
                entry.counter = ++counter;
                auto [it, fresh] = fileTable.try_emplace(file.url, counter);
                entry.fileNumber = it->second;
                entry.writesFile = fresh;
                entry.channels = std::clamp<int64_t>(file.audioChannels, 1, lane.channels);
                if (!file.audioOnly) lane.hasVideo = true;
                hint += sizeHint(entry);
            }
        }
    }

    std::string out;
    out.reserve(hint);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"4\">\n"
           "<sequence id=\"sequence-1\">\n<name>";
    appendEscaped(out, doc.name);
    out += " SYNC MAP</name>\n<duration>";
    appendNumber(out, std::max<int64_t>(sequenceEnd, 1));
    out += "</duration>\n";
    appendRate(out, R);

    // The sequence starts at frame 0's time of day, counted in whole timecode frames without drop.
    const double secondsOfDay = MasterTime::secondsOfDay(origin, timeZone);
    const int64_t startFrame = roundHalfAway(secondsOfDay * R.tcFps());
    out += "\n<timecode>";
    appendRate(out, FrameRate{R.tcBase(), R.ntsc});
    out += "<string>";
    out += Timecode::fromFrameCount(startFrame, R.tcBase(), false).string();
    out += "</string><frame>";
    appendNumber(out, startFrame);
    out += "</frame><displayformat>NDF</displayformat></timecode>\n<media>\n<video>\n<format><samplecharacteristics>";
    appendRate(out, R);
    out += "<width>";
    appendNumber(out, width);
    out += "</width><height>";
    appendNumber(out, height);
    out += "</height><pixelaspectratio>square</pixelaspectratio></samplecharacteristics></format>\n";

    for (const std::vector<Lane>& lanes : cameras) {
        for (const Lane& lane : lanes) {
            if (!lane.hasVideo) continue;
            out += "<track>\n";
            for (const Entry& entry : lane.entries) {
                if (entry.clip->file.audioOnly) continue;
                appendItemHead(out, entry, 10 * entry.counter);
                appendFileText(out, entry, R);
                appendLinks(out, entry);
                out += "</clipitem>\n";
            }
            out += kTrackEnd;
        }
    }

    out += "</video>\n<audio>\n<numOutputChannels>2</numOutputChannels>\n<format><samplecharacteristics><depth>16"
           "</depth><samplerate>48000</samplerate></samplecharacteristics></format>\n";
    for (const std::vector<Lane>& lanes : cameras) {
        for (const Lane& lane : lanes) {
            for (int64_t k = 1; k <= lane.channels; ++k) {
                out += "<track>\n";
                for (const Entry& entry : lane.entries) {
                    if (k > entry.channels) continue;
                    appendItemHead(out, entry, 10 * entry.counter + k);
                    if (entry.clip->file.audioOnly && k == 1)
                        appendFileText(out, entry, R);
                    else
                        appendFileReference(out, entry.fileNumber);
                    out += "<sourcetrack><mediatype>audio</mediatype><trackindex>";
                    appendNumber(out, k);
                    out += "</trackindex></sourcetrack>";
                    appendLinks(out, entry);
                    out += "</clipitem>\n";
                }
                out += kTrackEnd;
            }
        }
    }
    out += "</audio>\n</media>\n";

    for (const SyncEvent& marker : doc.markers()) {
        if (!(marker.at >= origin)) continue;
        out += "<marker><name>";
        if (marker.label)
            appendEscaped(out, *marker.label);
        else
            out += "Marker";
        out += "</name><comment></comment><in>";
        appendNumber(out, roundHalfAway((marker.at - origin) * F));
        out += "</in><out>-1</out></marker>\n";
    }
    out += "</sequence>\n</xmeml>\n";
    return out;
}

}  // namespace tallyhive::PremiereXML
