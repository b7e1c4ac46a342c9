// Sessions and clips made from any bytes (names, paths and markers of any bytes, any times, rates,
// sizes and channel counts) through the three sequence writers: nothing may fault, the xmeml and MLT
// documents must be well-formed XML, and the OpenTimelineIO timeline must be JSON.
#include <expat.h>
#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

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
            file.audioChannels = static_cast<int64_t>(in.byte() % 16) - 2;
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
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    check(parser.parse(simdjson::padded_string(exportSequenceAs(SequenceFormat::otio, doc, plans))).get(root) ==
          simdjson::SUCCESS);
    return 0;
}
