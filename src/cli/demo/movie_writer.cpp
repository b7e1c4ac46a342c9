/*
 * Assembles a whole movie in memory as nested size-prefixed boxes: file type, then media data,
 * then the index that describes it. The public entry point brings the request into range, stores
 * one picture and an optional timecode number, and computes where each lands in the file. Those
 * absolute positions go to the index builder, so the media data has to stay ahead of the index and
 * directly after the file type box. Children are copied into their parents as finished bytes, so
 * each box must be filled before it is added.
 */
#include "cli/demo/movie_writer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tallyhive {
namespace {

// Seconds from 1904 (the QuickTime epoch) to 1970.
constexpr uint64_t epochOffset = 2082844800;

class Box {
public:
    // The first four bytes are a placeholder for the size, which is known only once the content is
    // complete.
    explicit Box(const char* type) {
        u32(0);
        bytes_.append(type, 4);
    }
    Box& u8(uint32_t v) {
        bytes_ += static_cast<char>(v & 0xFF);
        return *this;
    }
    // Most significant byte first, as the format requires; u8 masks off the higher bits, so 0x55C4
    // becomes 55 C4.
    Box& u16(uint32_t v) { return u8(v >> 8).u8(v); }
    Box& u32(uint32_t v) { return u16(v >> 16).u16(v); }
    Box& zeros(size_t n) {
        bytes_.append(n, '\0');
        return *this;
    }
    Box& text(const std::string& s) {
        bytes_ += s;
        return *this;
    }
    Box& child(const Box& box) { return text(box.bytes()); }
    // Version and flags of a "full box".
    Box& full(uint32_t version, uint32_t flags) { return u8(version).u8(flags >> 16).u16(flags); }
    Box& matrix() {
        for (uint32_t v : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u}) u32(v);
        return *this;
    }
    // Fills the size into a copy, leaving this box open for more content. The size counts its own
    // eight header bytes: a box with only version and flags is 12 long, stored as 00 00 00 0C.
    std::string bytes() const {
        std::string out = bytes_;
        uint32_t size = static_cast<uint32_t>(out.size());
        for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>(size >> (24 - 8 * i));
        return out;
    }

private:
    std::string bytes_;
};

struct Timing {
    uint32_t timescale;
    uint32_t frameDuration;
};

// One frame lasts frameDuration / timescale seconds: 25 fps gives 100/2500, and an NTSC timebase
// of 30 gives 1001/30000, which keeps the fractional rate exact in integers.
Timing timingOf(const FrameRate& rate) {
    if (rate.ntsc) return {static_cast<uint32_t>(rate.timebase * 1000), 1001};
    return {static_cast<uint32_t>(rate.timebase * 100), 100};
}

Box handler(bool quickTime, const char* componentType, const char* subtype, const std::string& name) {
    Box hdlr("hdlr");
    hdlr.full(0, 0);
    hdlr.text(quickTime ? componentType : std::string(4, '\0')).text(subtype).zeros(12);
    // QuickTime reads a length byte before the name, MP4 a zero byte after it. The length byte
    // limits a QuickTime name to 255 bytes.
    if (quickTime) hdlr.u8(static_cast<uint32_t>(name.size())).text(name);
    else hdlr.text(name).u8(0);
    return hdlr;
}

Box dataInformation() {
    Box url("url ");
    url.full(0, 1);  // the data is in this file
    Box dref("dref");
    dref.full(0, 0).u32(1).child(url);
    Box dinf("dinf");
    dinf.child(dref);
    return dinf;
}

Box mediaHeader(uint32_t timescale, uint32_t duration, uint32_t created) {
    Box mdhd("mdhd");
    mdhd.full(0, 0).u32(created).u32(created).u32(timescale).u32(duration).u16(0x55C4).u16(0);  // language "und"
    return mdhd;
}

Box trackHeader(uint32_t id, uint32_t duration, uint32_t created, int width, int height, uint32_t flags) {
    Box tkhd("tkhd");
    tkhd.full(0, flags).u32(created).u32(created).u32(id).u32(0).u32(duration).zeros(8);
    tkhd.u16(0).u16(0).u16(0).u16(0).matrix();
    // Sizes are 16.16 fixed point, so 64 pixels are stored as 0x00400000.
    tkhd.u32(static_cast<uint32_t>(width) << 16).u32(static_cast<uint32_t>(height) << 16);
    return tkhd;
}

// One sample per chunk, every chunk at `offset`.
Box sampleTables(const Box& description, uint32_t count, uint32_t delta, uint32_t size, uint32_t offset) {
    Box stts("stts");
    stts.full(0, 0).u32(1).u32(count).u32(delta);
    // A single entry covers the whole track: from chunk 1 on, each chunk holds one sample using
    // description 1.
    Box stsc("stsc");
    stsc.full(0, 0).u32(1).u32(1).u32(1).u32(1);
    Box stsz("stsz");
    stsz.full(0, 0).u32(size).u32(count);
    Box stco("stco");
    stco.full(0, 0).u32(count);
    // Repeating one offset makes all the samples read the same stored bytes. 1250 frames cost 5000
    // bytes of table instead of 1250 pictures.
    for (uint32_t i = 0; i < count; ++i) stco.u32(offset);
    Box stsd("stsd");
    stsd.full(0, 0).u32(1).child(description);
    Box stbl("stbl");
    stbl.child(stsd).child(stts).child(stsc).child(stsz).child(stco);
    return stbl;
}

std::string build(const MovieSpec& spec, uint32_t frameOffset, uint32_t timecodeOffset) {
    const bool qt = spec.brand == MovieSpec::Brand::quickTime;
    const Timing timing = timingOf(spec.rate);
    const uint32_t frames = static_cast<uint32_t>(spec.frames);
    // In timescale units: 1250 frames at 25 fps give 125000, which is 50 seconds at 2500 per
    // second. Track and movie headers can share this number because they use the same timescale.
    const uint32_t duration = frames * timing.frameDuration;
    const uint32_t created =
        spec.created ? static_cast<uint32_t>(static_cast<uint64_t>(std::llround(*spec.created)) + epochOffset) : 0;
    const uint32_t frameBytes = static_cast<uint32_t>(spec.width * spec.height * 3);
    const bool withTimecode = spec.startTC.has_value();

    // Picture track: uncompressed 24-bit RGB ("raw ").
    Box raw("raw ");
    raw.zeros(6).u16(1).u16(0).u16(0).text(qt ? "appl" : std::string(4, '\0')).u32(0).u32(512);
    raw.u16(static_cast<uint32_t>(spec.width)).u16(static_cast<uint32_t>(spec.height));
    raw.u32(0x00480000).u32(0x00480000).u32(0).u16(1);
    std::string compressor = "Tallyhive";
    // The name field is always 32 bytes: one length byte, 9 of text and 22 of padding here. A name
    // over 31 bytes would make the subtraction wrap around.
    raw.u8(static_cast<uint32_t>(compressor.size())).text(compressor).zeros(31 - compressor.size());
    raw.u16(24).u16(0xFFFF);
    Box vmhd("vmhd");
    vmhd.full(0, 1).zeros(8);
    Box videoMinf("minf");
    videoMinf.child(vmhd);
    if (qt) videoMinf.child(handler(true, "dhlr", "url ", "Data Handler"));
    videoMinf.child(dataInformation()).child(sampleTables(raw, frames, timing.frameDuration, frameBytes, frameOffset));
    Box videoMdia("mdia");
    videoMdia.child(mediaHeader(timing.timescale, duration, created))
        .child(handler(qt, "mhlr", "vide", "Video Media Handler"))
        .child(videoMinf);
    Box videoTrak("trak");
    videoTrak.child(trackHeader(1, duration, created, spec.width, spec.height, 0x3));
    if (withTimecode) {
        Box tmcdRef("tmcd");
        // Links the picture to its timecode track by id, so this must match the id given to the
        // timecode track header below.
        tmcdRef.u32(2);
        Box tref("tref");
        tref.child(tmcdRef);
        videoTrak.child(tref);
    }
    videoTrak.child(videoMdia);

    Box mvhd("mvhd");
    mvhd.full(0, 0).u32(created).u32(created).u32(timing.timescale).u32(duration);
    // The last value is the next free track id, one above the highest in use.
    mvhd.u32(0x00010000).u16(0x0100).zeros(10).matrix().zeros(24).u32(withTimecode ? 3 : 2);
    Box moov("moov");
    moov.child(mvhd).child(videoTrak);

    if (withTimecode) {
        const Timecode& tc = *spec.startTC;
        const int64_t base = spec.rate.tcBase();
        const bool drop = tc.dropFrame && base == 30;
        Box tmcd("tmcd");
        tmcd.zeros(6).u16(1).u32(0);
        // Flags: drop frame (bit 0) and a 24-hour counter (bit 1). The counter runs at the timecode base.
        const uint32_t flags = (drop ? 1u : 0u) | 2u;
        // Picture frames per timecode count, so a timebase of 50 counted at base 25 would make
        // each count last two frames.
        const uint32_t perTimecodeFrame = static_cast<uint32_t>(spec.rate.timebase / base);
        tmcd.u32(flags).u32(timing.timescale).u32(timing.frameDuration * perTimecodeFrame);
        tmcd.u8(static_cast<uint32_t>(base)).u8(0);
        Box gmin("gmin");
        gmin.full(0, 0).u16(0x40).u16(0x8000).u16(0x8000).u16(0x8000).u16(0).u16(0);
        Box tcmi("tcmi");
        tcmi.full(0, 0).u16(0).u16(0).u16(12).u16(0).zeros(6).zeros(6).u8(0);  // font, face, size, colours, no name
        Box tmcdInfo("tmcd");
        tmcdInfo.child(tcmi);
        Box gmhd("gmhd");
        gmhd.child(gmin).child(tmcdInfo);
        Box tcMinf("minf");
        if (qt) tcMinf.child(gmhd).child(handler(true, "dhlr", "url ", "Data Handler"));
        else tcMinf.child(Box("nmhd").full(0, 0));
        // One four-byte sample spans the whole movie; it holds the starting frame number, and
        // players count on from there.
        tcMinf.child(dataInformation()).child(sampleTables(tmcd, 1, duration, 4, timecodeOffset));
        Box tcMdia("mdia");
        tcMdia.child(mediaHeader(timing.timescale, duration, created))
            .child(handler(qt, "mhlr", "tmcd", "Time Code Media Handler"))
            .child(tcMinf);
        Box tcTrak("trak");
        tcTrak.child(trackHeader(2, duration, created, 0, 0, 0x3)).child(tcMdia);
        moov.child(tcTrak);
    }
    return moov.bytes();
}

}  // namespace

std::string movieBytes(const MovieSpec& wanted) {
    // Sizes the boxes cannot hold are brought into range rather than wrapped around.
    MovieSpec spec = wanted;
    // At most 1,000,000 frames of 1001 units keeps the duration within 32 bits.
    spec.frames = std::clamp<int64_t>(spec.frames, 1, 1'000'000);
    spec.width = std::clamp(spec.width, 1, 4096);
    spec.height = std::clamp(spec.height, 1, 4096);
    if (spec.rate.timebase < 1 || spec.rate.timebase > 240) spec.rate = FrameRate::pal;
    // The negated test also drops NaN, which fails both comparisons. The upper limit keeps the
    // date within 32 bits after the 1904 offset is added.
    if (spec.created && !(*spec.created >= 0 && *spec.created < 2.2e9)) spec.created.reset();
    const bool qt = spec.brand == MovieSpec::Brand::quickTime;
    Box ftyp("ftyp");
    if (qt) ftyp.text("qt  ").u32(0x200).text("qt  ");
    else ftyp.text("isom").u32(0x200).text("isom").text("iso2").text("mp41");

    std::string frame;
    frame.reserve(static_cast<size_t>(spec.width * spec.height * 3));
    for (int i = 0; i < spec.width * spec.height; ++i) {
        frame += static_cast<char>(spec.red);
        frame += static_cast<char>(spec.green);
        frame += static_cast<char>(spec.blue);
    }
    std::string timecodeSample;
    if (spec.startTC) {
        const int64_t base = spec.rate.tcBase();
        uint32_t number = static_cast<uint32_t>(spec.startTC->frameCount(base));
        // Big-endian, like the box fields: frame number 810087 is stored as 00 0C 5C 67.
        for (int i = 0; i < 4; ++i) timecodeSample += static_cast<char>(number >> (24 - 8 * i));
    }
    Box mdat("mdat");
    mdat.text(frame).text(timecodeSample);

    const std::string head = ftyp.bytes();
    // Skips the media data box's own eight-byte header. A QuickTime file type box is 20 bytes, so
    // the picture starts at 28 and, at 64 by 36 pixels (6912 bytes), the timecode sample at 6940.
    const uint32_t frameOffset = static_cast<uint32_t>(head.size() + 8);
    const uint32_t timecodeOffset = frameOffset + static_cast<uint32_t>(frame.size());
    return head + mdat.bytes() + build(spec, frameOffset, timecodeOffset);
}

}  // namespace tallyhive
