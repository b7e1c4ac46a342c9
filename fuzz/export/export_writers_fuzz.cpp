// Sessions and clips made from any bytes (names, paths and markers of any bytes, any times, rates,
// sizes and channel counts) through every sequence writer: nothing may fault, the xmeml, MLT, Kdenlive
// and FCPXML documents must be well-formed XML, the Kdenlive project's guides and groups JSON, the
// OpenTimelineIO timeline JSON, and the Avid Log Exchange bin rows of as many fields as its columns.
#include <expat.h>
#include <simdjson.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "export/sequence_format.h"

using namespace tallyhive;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Takes the fuzzer's bytes front to back; zeros once they run out.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    double real() {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | byte();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // A text of up to 31 bytes of any value.
    std::string text() {
        std::string out;
        for (size_t n = byte() % 32; n > 0; --n) out += static_cast<char>(byte());
        return out;
    }
    // Mostly an ordinary number, now and then any double at all.
    double time(double scale) {
        const uint8_t kind = byte();
        if (kind % 8 == 0) return real();
        return static_cast<double>(byte() << 8 | byte()) * scale;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

bool wellFormed(const std::string& xml) {
    XML_Parser parser = XML_ParserCreate("UTF-8");
    const bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

// The text of every <property name="NAME"> of a Kdenlive project, as expat gives it.
struct PropertyTexts {
    std::string_view name;
    std::vector<std::string> texts;
    bool inside = false;
};

std::vector<std::string> propertyTexts(const std::string& xml, std::string_view name) {
    PropertyTexts found{name, {}, false};
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &found);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* element, const XML_Char** attributes) {
            auto* f = static_cast<PropertyTexts*>(data);
            if (std::strcmp(element, "property") != 0) return;
            for (size_t i = 0; attributes[i]; i += 2)
                if (std::strcmp(attributes[i], "name") == 0 && f->name == attributes[i + 1]) {
                    f->inside = true;
                    f->texts.emplace_back();
                }
        },
        [](void* data, const XML_Char*) { static_cast<PropertyTexts*>(data)->inside = false; });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
        auto* f = static_cast<PropertyTexts*>(data);
        if (f->inside) f->texts.back().append(text, static_cast<size_t>(length));
    });
    XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1);
    XML_ParserFree(parser);
    return found.texts;
}

bool json(const std::string& text) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    return parser.parse(simdjson::padded_string(text)).get(root) == simdjson::SUCCESS;
}

// After the Column line, every line holds as many tabs as the column names do; no carriage return.
bool aleRows(const std::string& ale) {
    if (ale.find('\r') != std::string::npos) return false;
    const size_t column = ale.find("\nColumn\n");
    if (column == std::string::npos) return false;
    size_t at = column + 8;
    const size_t namesEnd = ale.find('\n', at);
    const auto tabs = std::count(ale.begin() + static_cast<std::ptrdiff_t>(at), ale.begin() + static_cast<std::ptrdiff_t>(namesEnd), '\t');
    at = ale.find("\nData\n", namesEnd);
    if (at == std::string::npos) return false;
    for (at += 6; at < ale.size();) {
        const size_t end = ale.find('\n', at);
        if (end == std::string::npos) return false;
        if (std::count(ale.begin() + static_cast<std::ptrdiff_t>(at), ale.begin() + static_cast<std::ptrdiff_t>(end), '\t') != tabs)
            return false;
        at = end + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes in(data, size);
    constexpr double started = 1700000000;
    SessionDoc doc;
    doc.name = in.text();
    doc.fps = FrameRate::all[in.byte() % FrameRate::all.size()];
    doc.startedAt = started;
    doc.zone = static_cast<int64_t>(in.byte()) * 900 - 43200;
    std::vector<CameraPlan> plans;
    for (size_t c = in.byte() % 4; c > 0 && !in.empty(); --c) {
        CameraPlan plan{Camera::create(in.text(), Camera::Link::bluetooth), {}};
        for (size_t k = in.byte() % 6; k > 0 && !in.empty(); --k) {
            ClipFile file;
            file.url = "/" + in.text() + "/" + in.text();
            file.duration = in.time(0.01);
            file.audioOnly = in.byte() % 3 == 0;
            // The channel byte's high bit marks a movie without a sound track, so seeds keep their meaning.
            const uint8_t channels = in.byte();
            file.audioChannels = static_cast<int64_t>(channels % 16) - 2;
            file.soundless = (channels & 0x80) != 0;
            if (!file.audioOnly) {
                file.rate = FrameRate::all[in.byte() % FrameRate::all.size()];
                file.frames = static_cast<int64_t>(in.byte()) * 40;
                file.width = in.byte() * 16;
                file.height = in.byte() * 9;
                if (in.byte() % 2) file.startTC = Timecode{in.byte() % 24, in.byte() % 60, in.byte() % 60, in.byte() % 30, in.byte() % 2 == 0};
            } else if (in.byte() % 2) {
                file.startTCSeconds = in.time(1);
            }
            plan.clips.push_back({file, started + in.time(0.1) - 600, PlacedClip::Method::timecode, std::nullopt});
        }
        plans.push_back(std::move(plan));
    }
    for (size_t m = in.byte() % 3; m > 0 && !in.empty(); --m)
        doc.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, started + in.time(0.1), std::nullopt,
                                               std::nullopt, in.text()));

    check(wellFormed(exportSequenceAs(SequenceFormat::xmeml, doc, plans)));
    check(wellFormed(exportSequenceAs(SequenceFormat::mlt, doc, plans)));
    check(wellFormed(exportSequenceAs(SequenceFormat::fcpxml, doc, plans)));
    const std::string kdenlive = exportSequenceAs(SequenceFormat::kdenlive, doc, plans);
    check(wellFormed(kdenlive));
    for (std::string_view property : {"kdenlive:docproperties.guides", "kdenlive:docproperties.groups"}) {
        const std::vector<std::string> texts = propertyTexts(kdenlive, property);
        check(texts.size() == 1 && json(texts[0]));
    }
    check(json(exportSequenceAs(SequenceFormat::otio, doc, plans)));
    check(aleRows(exportSequenceAs(SequenceFormat::ale, doc, plans)));
    return 0;
}
