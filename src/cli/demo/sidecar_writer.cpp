/*
 * Builds the XML text that describes one clip beside its video file, with its length, timecode
 * range, formats and device. sidecarXml concatenates the document in order, passing the spec's
 * free text through attr so that it cannot break out of an attribute. Timecodes go through
 * ltcText, which packs two-digit fields made by bcd into one 32-bit word. Nothing here touches the
 * disk; the caller gets the text back.
 */
#include "cli/demo/sidecar_writer.h"

#include <cstdio>

namespace tallyhive {
namespace {

// Tens go in the high four bits and units in the low four, so 25 becomes 0x25 and prints as its
// own decimal digits. This holds for 0 to 99.
uint32_t bcd(int64_t value) { return static_cast<uint32_t>((value / 10) << 4 | (value % 10)); }

// Attribute text: the demo writes its own values, but a model name may still hold a quote or an ampersand.
std::string attr(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

std::string ltcText(const Timecode& tc) {
    // Hours take the lowest byte and frames the highest, so 10:00:00:12 becomes 0x12000010 and
    // prints as "12000010".
    uint32_t word = bcd(tc.hours) | bcd(tc.minutes) << 8 | bcd(tc.seconds) << 16 | bcd(tc.frames) << 24;
    // Frame tens up to 3 use bits 28 and 29, which leaves bit 30 free for the drop-frame flag.
    if (tc.dropFrame) word |= 1u << 30;
    char text[9];
    std::snprintf(text, sizeof text, "%08X", word);
    return text;
}

std::string sidecarXml(const SidecarSpec& s) {
    const std::string created = attr(s.creationDate);
    auto n = [](int64_t v) { return std::to_string(v); };
    std::string xml;
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<NonRealTimeMeta xmlns=\"urn:schemas-professionalDisc:nonRealTimeMeta:ver.2.20\" lastUpdate=\"" + created + "\">\n";
    xml += "\t<TargetMaterial umidRef=\"060A2B340101010501010D4313000000\"/>\n";
    xml += "\t<Duration value=\"" + n(s.durationFrames) + "\"/>\n";
    xml += "\t<LtcChangeTable tcFps=\"" + n(s.tcFps) + "\" halfStep=\"false\">\n";
    xml += "\t\t<LtcChange frameCount=\"0\" value=\"" + ltcText(s.startTC) + "\" status=\"increment\"/>\n";
    // A clip of one frame starts and ends on the same timecode, so it gets no second entry.
    if (s.durationFrames > 1) {
        // The end entry names the last frame itself, hence the minus one: 250 frames at 25 from
        // 10:00:00:00 end at frame 249, 10:00:09:24, written "24090010".
        Timecode last = Timecode::fromFrameCount(s.startTC.frameCount(s.tcFps) + s.durationFrames - 1, s.tcFps,
                                                 s.startTC.dropFrame);
        xml += "\t\t<LtcChange frameCount=\"" + n(s.durationFrames - 1) + "\" value=\"" + ltcText(last) +
               "\" status=\"end\"/>\n";
    }
    xml += "\t</LtcChangeTable>\n";
    xml += "\t<CreationDate value=\"" + created + "\"/>\n";
    xml += "\t<VideoFormat>\n";
    xml += "\t\t<VideoRecPort port=\"DIRECT\"/>\n";
    xml += "\t\t<VideoFrame videoCodec=\"AVC_3840_2160_HP@L51\" captureFps=\"" + attr(s.captureFps) +
           "\" formatFps=\"" + attr(s.formatFps) + "\"/>\n";
    xml += "\t\t<VideoLayout pixel=\"" + n(s.width) + "\" numOfVerticalLine=\"" + n(s.height) + "\" aspectRatio=\"16:9\"/>\n";
    xml += "\t</VideoFormat>\n";
    xml += "\t<AudioFormat numOfChannel=\"" + n(s.channels) + "\">\n";
    xml += "\t\t<AudioRecPort port=\"ANALOG1\" audioCodec=\"LPCM24\" trackDst=\"CH1\"/>\n";
    xml += "\t</AudioFormat>\n";
    xml += "\t<Device manufacturer=\"Sony\" modelName=\"" + attr(s.model) + "\" serialNo=\"" +
           attr(s.serial) + "\"/>\n";
    xml += "</NonRealTimeMeta>\n";
    return xml;
}

}  // namespace tallyhive
