#include "media/sony_clip_meta.h"

#include "media/internet_date.h"
#include "os/random_bytes.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <cstddef>
#include <span>
#include <string>

namespace tallyhive {
namespace {

// What one sidecar says; fed by the parser's element starts, dropped after the document.
struct Collector {
    int64_t durationFrames = 0;
    int64_t tcBase = 0;
    std::optional<std::string> firstLTC;
    std::optional<double> created;
    std::string captureFps;
    std::string formatFps;
    std::string model;
    std::string serial;
    int64_t width = 0;
    int64_t height = 0;
    int64_t channels = 0;

    void didStartElement(std::string_view name, const XML_Char** attributes);
};

// The value of attribute `name`, null when missing (expat hands name/value pairs, null-terminated).
const XML_Char* findAttribute(const XML_Char** attributes, const char* name) {
    for (const XML_Char** a = attributes; a[0] != nullptr; a += 2)
        if (std::strcmp(name, a[0]) == 0) return a[1];
    return nullptr;
}

// The same, empty when missing.
std::string_view attribute(const XML_Char** attributes, const char* name) {
    const XML_Char* value = findAttribute(attributes, name);
    return value ? std::string_view(value) : std::string_view();
}

// A whole decimal number with an optional sign and nothing else; anything else counts as 0.
int64_t number(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return 0;
    }
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
    return value;
}

void Collector::didStartElement(std::string_view name, const XML_Char** attrs) {
    if (name == "Duration") {
        durationFrames = number(attribute(attrs, "value"));
    } else if (name == "LtcChangeTable") {
        tcBase = number(attribute(attrs, "tcFps"));
    } else if (name == "LtcChange") {
        if (firstLTC || attribute(attrs, "frameCount") != "0") return;
        if (const XML_Char* value = findAttribute(attrs, "value")) firstLTC = std::string(value);
    } else if (name == "CreationDate") {
        created = parseInternetDate(attribute(attrs, "value"));
    } else if (name == "VideoFrame") {
        captureFps = attribute(attrs, "captureFps");
        formatFps = attribute(attrs, "formatFps");
    } else if (name == "VideoLayout") {
        width = number(attribute(attrs, "pixel"));
        height = number(attribute(attrs, "numOfVerticalLine"));
    } else if (name == "AudioFormat") {
        channels = number(attribute(attrs, "numOfChannel"));
    } else if (name == "Device") {
        model = attribute(attrs, "modelName");
        serial = attribute(attrs, "serialNo");
    }
}

void XMLCALL onStartElement(void* user, const XML_Char* name, const XML_Char** attributes) {
    static_cast<Collector*>(user)->didStartElement(name, attributes);
}

// Parses the whole document into `collector` with a fresh or freshly reset parser; false when it is
// not well-formed.
bool parse(XML_Parser parser, unsigned long salt, std::string_view xml, Collector& collector) {
    // A secret salt for expat's hash tables; set here, expat would fetch one from the kernel for
    // every document.
    XML_SetHashSalt(parser, salt);
    // External entities and the external DTD subset stay unread: there is no handler to load them.
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetUserData(parser, &collector);
    XML_SetStartElementHandler(parser, onStartElement);

    do {
        size_t piece = std::min<size_t>(xml.size(), INT_MAX / 2);
        bool last = piece == xml.size();
        if (XML_Parse(parser, xml.data(), static_cast<int>(piece), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK)
            return false;
        xml.remove_prefix(piece);
    } while (!xml.empty());
    return true;
}

unsigned long randomSalt() {
    unsigned long salt = 0;
    while (salt == 0) fillRandom(std::as_writable_bytes(std::span(&salt, 1)));  // 0 means "draw one"
    return salt;
}

std::optional<ClipFile> build(const std::string& url, const Collector& meta) {
    if (meta.durationFrames < 1) return std::nullopt;

    std::optional<FrameRate> rate = FrameRate::fromSony(meta.formatFps);
    if (!rate) {
        if (meta.tcBase < 1) return std::nullopt;
        rate = FrameRate{meta.tcBase, false};
    }

    ClipFile file;
    file.url = url;
    file.duration = static_cast<double>(meta.durationFrames) / rate->fps();
    file.frames = meta.durationFrames;
    file.rate = rate;
    if (meta.firstLTC) file.startTC = SonyClipMeta::timecode(*meta.firstLTC);
    file.created = meta.created;
    file.model = meta.model;
    // The camera writes the largest 32-bit number when it has no serial to give.
    file.serial = meta.serial == "4294967295" ? std::string() : meta.serial;
    if (meta.width > 0) {
        file.width = meta.width;
        file.height = meta.height;
    }
    if (meta.channels > 0) file.audioChannels = meta.channels;
    file.slowMotion = !meta.captureFps.empty() && meta.captureFps != meta.formatFps;
    return file;
}

}  // namespace

std::array<std::string, 2> SonyClipMeta::sidecarCandidates(std::string_view clip) {
    size_t slash = clip.rfind('/');
    size_t dot = clip.rfind('.');
    // A dot in a folder's name, or a leading one, starts no extension.
    size_t nameAt = slash == std::string_view::npos ? 0 : slash + 1;
    std::string base(dot == std::string_view::npos || dot <= nameAt ? clip : clip.substr(0, dot));
    return {base + "M01.XML", base + "M01.xml"};
}

std::optional<ClipFile> SonyClipMeta::read(const std::filesystem::path& clip, std::string_view xml) {
    Parser parser;
    return parser.read(clip.string(), xml);
}

SonyClipMeta::Parser::Parser() : salt_(randomSalt()) {}

SonyClipMeta::Parser::~Parser() {
    if (parser_) XML_ParserFree(static_cast<XML_Parser>(parser_));
}

std::optional<ClipFile> SonyClipMeta::Parser::read(const std::string& url, std::string_view xml) {
    auto parser = static_cast<XML_Parser>(parser_);
    if (parser) {
        if (!XML_ParserReset(parser, nullptr)) return std::nullopt;
    } else {
        parser = XML_ParserCreate(nullptr);  // no namespace processing: names as they stand
        if (!parser) return std::nullopt;
        parser_ = parser;
    }
    Collector meta;
    if (!parse(parser, salt_, xml, meta)) return std::nullopt;
    return build(url, meta);
}

std::optional<Timecode> SonyClipMeta::timecode(std::string_view ltc) {
    if (ltc.size() != 8) return std::nullopt;
    uint32_t v = 0;
    for (char c : ltc) {
        uint32_t digit;
        if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
        else return std::nullopt;
        v = v << 4 | digit;
    }
    auto field = [v](int shift, uint32_t tensMask) {
        return static_cast<int64_t>((v >> shift & 0xF) + 10 * (v >> (shift + 4) & tensMask));
    };
    return Timecode{field(0, 0x3), field(8, 0x7), field(16, 0x7), field(24, 0x3), (v >> 30 & 1) != 0};
}

}  // namespace tallyhive
