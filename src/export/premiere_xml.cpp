#include "export/premiere_xml.h"

#include "export/path_url.h"
#include "export/sequence_layout.h"
#include "export/xml_writer.h"
#include "time/timecode.h"

#include <string>
#include <string_view>

namespace tallyhive::PremiereXML {
namespace {

using Layout = SequenceLayout;

// The timebase is a whole number and the flag marks the NTSC variant: 29.97 fps is 30 with TRUE.
void writeRate(XmlWriter& xml, const FrameRate& rate) {
    xml.open("rate");
    xml.element("timebase", rate.timebase);
    xml.fixedElement("ntsc", rate.ntsc ? XmlWriter::Fixed("TRUE") : XmlWriter::Fixed("FALSE"));
    xml.close();
}

// A timecode as xmeml gives it: counted in frames of the timecode base of `rate`. A file's timecode
// names its reel, which Premiere shows as the tape name and DaVinci Resolve as the reel name that
// its multicam tools group by: the camera's name (a recorder's roll is in the logging info).
void writeTimecode(XmlWriter& xml, const Timecode& timecode, const FrameRate& rate, int64_t frame,
                   const std::string* reel = nullptr) {
    xml.open("timecode");
    writeRate(xml, FrameRate{rate.tcBase(), rate.ntsc});
    xml.element("string", timecode.string());
    xml.element("frame", frame);
    xml.fixedElement("displayformat", timecode.dropFrame ? XmlWriter::Fixed("DF") : XmlWriter::Fixed("NDF"));
    if (reel) {
        xml.open("reel");
        xml.element("name", *reel);
        xml.close();
    }
    xml.close();
}

// What the recorder wrote of the take, as the editor's log columns: its note, scene, take, roll and
// whether the take was circled ("good").
void writeLoggingInfo(XmlWriter& xml, const RecorderMeta& take) {
    xml.open("logginginfo");
    xml.element("description", take.note);
    xml.element("scene", take.scene);
    xml.element("shottake", take.take);
    xml.element("lognote", take.tape.empty() ? std::string() : "Tape " + take.tape);
    xml.fixedElement("good", take.circled ? XmlWriter::Fixed("TRUE") : XmlWriter::Fixed("FALSE"));
    xml.close();
}

// A file's id: "file-7" for the file first used by item 7, "file-7-3" for channel 3 of its set.
void writeFileId(XmlWriter& xml, const Layout::File& file) {
    if (file.setChannel == 0) xml.attribute("id", "file-", file.number);
    else xml.attribute("id", "file-" + std::to_string(file.number) + "-" + std::to_string(file.setChannel));
}

void writeFileReference(XmlWriter& xml, const Layout::File& file) {
    xml.open("file");
    writeFileId(xml, file);
    xml.close();
}

class SequenceWriter {
public:
    explicit SequenceWriter(const Layout& layout) : layout_(layout) {}

    std::string document() {
        xml_.expectSize(sizeHint());
        xml_.declaration();
        xml_.lineBreak();
        xml_.doctype("xmeml");
        xml_.lineBreak();
        xml_.open("xmeml");
        xml_.attribute("version", "4");
        xml_.lineBreak();
        xml_.open("sequence");
        xml_.attribute("id", "sequence-1");
        xml_.lineBreak();
        writeHead();
        xml_.open("media");
        xml_.lineBreak();
        writeVideo();
        writeAudio();
        xml_.close();
        xml_.lineBreak();
        // Written after the media element is closed but inside the sequence, which makes them
        // markers of the sequence and not of a clip.
        for (const Layout::Marker& marker : layout_.markers) writeMarker(marker);
        xml_.close();
        xml_.lineBreak();
        xml_.close();
        xml_.lineBreak();
        return xml_.take();
    }

private:
    void writeHead() {
        xml_.open("name");
        xml_.text(layout_.name);
        xml_.text(" SYNC MAP");
        xml_.close();
        xml_.lineBreak();
        xml_.element("duration", layout_.duration);
        xml_.lineBreak();
        writeRate(xml_, layout_.rate);
        xml_.lineBreak();
        // Non-drop, so the text follows directly from the count: at base 25, frame 90000 is one
        // hour.
        const Timecode start = Timecode::fromFrameCount(layout_.startFrame, layout_.rate.tcBase(), false);
        writeTimecode(xml_, start, layout_.rate, layout_.startFrame);
        xml_.lineBreak();
    }

    void writeVideo() {
        xml_.open("video");
        xml_.lineBreak();
        xml_.open("format");
        xml_.open("samplecharacteristics");
        writeRate(xml_, layout_.rate);
        xml_.element("width", layout_.width);
        xml_.element("height", layout_.height);
        xml_.fixedElement("pixelaspectratio", "square");
        xml_.close();
        xml_.close();
        xml_.lineBreak();
        for (const Layout::CameraTracks& camera : layout_.cameras) {
            for (const Layout::Track& track : camera.tracks) {
                if (!track.picture) continue;
                openTrack();
                for (const Layout::Item& item : track.items) {
                    if (!item.picture) continue;
                    writeItemHead(item, 10 * item.number);
                    writeFileText(item);
                    writeLinks(item);
                    writeTake(item);
                    closeItem();
                }
                closeTrack();
            }
        }
        xml_.close();
        xml_.lineBreak();
    }

    void writeAudio() {
        xml_.open("audio");
        xml_.lineBreak();
        xml_.element("numOutputChannels", 2);
        xml_.lineBreak();
        xml_.open("format");
        xml_.open("samplecharacteristics");
        xml_.element("depth", 16);
        xml_.element("samplerate", 48000);
        xml_.close();
        xml_.close();
        xml_.lineBreak();
        for (const Layout::CameraTracks& camera : layout_.cameras) {
            for (const Layout::Track& track : camera.tracks) {
                // Sound is laid out as one track per channel. On a track of two channels, a mono
                // clip appears in the first and is absent from the second.
                for (int64_t channel = 1; channel <= track.channels; ++channel) {
                    openTrack();
                    for (const Layout::Item& item : track.items)
                        if (channel <= item.channels) writeSoundItem(item, channel);
                    closeTrack();
                }
            }
        }
        xml_.close();
        xml_.lineBreak();
    }

    // Item numbers: 10 n for the picture of the n-th item, 10 n + k for its channel k.
    void writeSoundItem(const Layout::Item& item, int64_t channel) {
        // Channel k of a set is the first channel of its k-th file, described in its own item.
        const Layout::File& carrier = layout_.channelFile(file(item), channel);
        const bool ofSet = &carrier != &file(item);
        writeItemHead(item, 10 * item.number + channel, carrier);
        // A sound file is described in its first channel's item; a movie in its picture's.
        if (ofSet) {
            if (item.firstUse) writeFileElement(carrier);
            else writeFileReference(xml_, carrier);
        } else if (!item.picture && channel == 1) {
            writeFileText(item);
        } else {
            writeFileReference(xml_, file(item));
        }
        xml_.open("sourcetrack");
        xml_.fixedElement("mediatype", "audio");
        xml_.element("trackindex", ofSet ? 1 : channel);
        xml_.close();
        writeLinks(item);
        writeTake(item);
        closeItem();
    }

    void writeTake(const Layout::Item& item) {
        if (const RecorderMeta* take = layout_.recorderOf(file(item))) writeLoggingInfo(xml_, *take);
    }

    void writeItemHead(const Layout::Item& item, int64_t id) { writeItemHead(item, id, file(item)); }
    void writeItemHead(const Layout::Item& item, int64_t id, const Layout::File& shown) {
        xml_.open("clipitem");
        xml_.attribute("id", "clipitem-", id);
        xml_.element("name", layout_.fileName(shown));
        xml_.fixedElement("enabled", "TRUE");
        xml_.element("duration", item.frames);
        writeRate(xml_, item.rate);
        xml_.element("start", item.start);
        xml_.element("end", item.end);
        xml_.element("in", 0);
        xml_.element("out", item.frames);
    }

    void closeItem() {
        xml_.close();
        xml_.lineBreak();
    }

    // Every item of a clip links to every other, and to itself.
    void writeLinks(const Layout::Item& item) {
        const int64_t base = 10 * item.number;
        // Starts at 0 for the picture, or at 1 if there is none. Clip 3 with a picture and two
        // channels links to clipitem-30, 31 and 32; without the picture, to 31 and 32. The ids
        // stay distinct as long as a clip has at most nine channels.
        for (int64_t j = item.picture ? 0 : 1; j <= item.channels; ++j) {
            xml_.open("link");
            xml_.element("linkclipref", "clipitem-", base + j);
            xml_.fixedElement("mediatype", j == 0 ? XmlWriter::Fixed("video") : XmlWriter::Fixed("audio"));
            xml_.element("trackindex", j == 0 ? 1 : j);
            xml_.close();
        }
    }

    // Later clips of the same file give only its id, so the description is not repeated.
    void writeFileText(const Layout::Item& item) {
        if (item.firstUse)
            writeFileElement(file(item));
        else
            writeFileReference(xml_, file(item));
    }

    void writeFileElement(const Layout::File& file) {
        xml_.open("file");
        writeFileId(xml_, file);
        xml_.element("name", layout_.fileName(file));
        url_.clear();
        appendPathURL(url_, layout_.filePath(file));
        xml_.element("pathurl", url_);
        writeRate(xml_, file.rate);
        xml_.element("duration", file.frames);
        const std::string* reel = &layout_.cameras[file.camera].camera;
        // A sound file's timecode as its recorder counted it, where it names its rate.
        if (file.recorderTC)
            writeTimecode(xml_, *file.recorderTC, file.recorderRate, file.recorderTC->frameCount(file.recorderRate.tcBase()),
                          reel);
        else if (file.startTC)
            writeTimecode(xml_, *file.startTC, file.rate, file.startTC->frameCount(file.rate.tcBase()), reel);
        xml_.open("media");
        if (file.picture) {
            xml_.open("video");
            xml_.open("samplecharacteristics");
            writeRate(xml_, file.rate);
            xml_.element("width", file.width);
            xml_.element("height", file.height);
            xml_.close();
            xml_.close();
        }
        xml_.open("audio");
        xml_.open("samplecharacteristics");
        xml_.element("depth", file.picture ? 16 : 24);
        xml_.element("samplerate", file.sampleRate);
        xml_.close();
        xml_.element("channelcount", file.channels);
        xml_.close();
        xml_.close();
        xml_.close();
    }

    void writeMarker(const Layout::Marker& marker) {
        xml_.open("marker");
        xml_.element("name", marker.name);
        xml_.fixedElement("comment", "");
        xml_.element("in", marker.frame);
        // Marks a point: -1 says that the marker has no end of its own.
        xml_.element("out", -1);
        xml_.close();
        xml_.lineBreak();
    }

    void openTrack() {
        xml_.open("track");
        xml_.lineBreak();
    }

    // The two flags come after the track's clips, so this must follow the last of them.
    void closeTrack() {
        xml_.fixedElement("enabled", "TRUE");
        xml_.fixedElement("locked", "FALSE");
        xml_.close();
        xml_.lineBreak();
    }

    // Roughly the bytes the document takes, so that it grows in one allocation: bench_export's
    // BM_Export of 100k clips took three times as long growing step by step.
    size_t sizeHint() const {
        size_t hint = 2048;
        for (const Layout::CameraTracks& camera : layout_.cameras) {
            for (const Layout::Track& track : camera.tracks) {
                for (const Layout::Item& item : track.items) {
                    size_t items = static_cast<size_t>(item.channels) + (item.picture ? 1 : 0);
                    size_t name = file(item).pathSize;
                    // An item links to every item of its clip, so the link text grows with the
                    // square of their number. A movie with two channels and a path of 50 bytes
                    // makes 3 items: 3 * (260 + 50 + 330) is 1920, and its first use adds 720 +
                    // 200, in all 2840.
                    hint += items * (260 + name + items * 110) + (item.firstUse ? 720 + 4 * name : 0);
                }
            }
        }
        return hint;
    }

    const Layout::File& file(const Layout::Item& item) const { return layout_.files[item.file]; }

    const Layout& layout_;
    XmlWriter xml_;
    std::string url_;  // reused: every file's location is encoded into it in turn
};

}  // namespace

std::string exportSequence(const SessionDoc& doc, const std::vector<CameraPlan>& plans,
                           const std::optional<TimeZone>& zone) {
    // The temporary layout lives to the end of this statement, which covers the whole of
    // document().
    return SequenceWriter(layoutSequence(doc, plans, zone)).document();
}

}  // namespace tallyhive::PremiereXML
