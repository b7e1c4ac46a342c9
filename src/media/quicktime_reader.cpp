#include "media/quicktime_reader.h"

#include "media/byte_order.h"
#include "media/internet_date.h"
#include "media/media_reader.h"
#include "media/movie_timecode.h"
#include "time/rounding.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
#include <libavutil/rational.h>
}

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

// The answers must be the ones libavformat gave before this reader existed, so every rule below
// follows what its MOV demuxer does with the same boxes. Where that demuxer's behaviour turns on
// details this reader does not repeat (fragments, damaged tables, rare layouts), the reader declines
// and libavformat decides: a slow answer for an odd file, never a different one.

namespace tallyhive {
namespace {

constexpr uint32_t fourcc(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

// Enough for the header of a long clip, or the whole of a short one, in one read.
constexpr size_t headBytes = 16 * 1024;
constexpr uint64_t movieBoxLimit = 64 << 20;
// Timecode tracks hold a handful of samples; one that claims more is left to libavformat.
constexpr uint64_t timecodeSampleLimit = 1 << 20;
constexpr uint32_t largestSampleSize = 0x3FFFFFFF;
// libavformat's index keeps a sample's size in 30 signed bits: from here on it reads back negative.
constexpr uint32_t negativeInIndex = uint32_t{1} << 29;
constexpr int64_t secondsFrom1904To1970 = 2082844800;
// libavformat writes the movie header's time as "%Y-%m-%dT%H:%M:%S.000000Z"; only four-digit years
// read back as internet dates: 1000-01-01T00:00:00Z to 9999-12-31T23:59:59Z.
constexpr int64_t earliestReadableTime = -30610224000;
constexpr int64_t latestReadableTime = 253402300799;

// Every box type libavformat's MOV demuxer parses wherever it meets it. A box of one of these kinds
// where this reader does not expect it could change what that demuxer answers, so it declines.
constexpr auto parsedByLibav = [] {
    std::array types{
        fourcc("ACLR"), fourcc("APRG"), fourcc("AALP"), fourcc("ARES"), fourcc("avss"), fourcc("av1C"), fourcc("chpl"),
        fourcc("co64"), fourcc("colr"), fourcc("ctts"), fourcc("dinf"), fourcc("DpxE"), fourcc("dref"), fourcc("edts"),
        fourcc("elst"), fourcc("enda"), fourcc("fiel"), fourcc("adrm"), fourcc("ftyp"), fourcc("glbl"), fourcc("hdlr"),
        fourcc("ilst"), fourcc("jp2h"), fourcc("mdat"), fourcc("mdhd"), fourcc("mdia"), fourcc("meta"), fourcc("minf"),
        fourcc("moof"), fourcc("moov"), fourcc("mvex"), fourcc("mvhd"), fourcc("SMI "), fourcc("alac"), fourcc("avcC"),
        fourcc("pasp"), fourcc("clap"), fourcc("cdsc"), fourcc("rndr"), fourcc("sbas"), fourcc("vdep"), fourcc("sidx"),
        fourcc("stbl"), fourcc("stco"), fourcc("stps"), fourcc("strf"), fourcc("stsc"), fourcc("stsd"), fourcc("stss"),
        fourcc("stsz"), fourcc("stts"), fourcc("stz2"), fourcc("sdtp"), fourcc("tkhd"), fourcc("tfdt"), fourcc("tfhd"),
        fourcc("trak"), fourcc("traf"), fourcc("tref"), fourcc("tmcd"), fourcc("chap"), fourcc("trex"), fourcc("trun"),
        fourcc("udta"), fourcc("wave"), fourcc("esds"), fourcc("dac3"), fourcc("dec3"), fourcc("ddts"), fourcc("wide"),
        fourcc("wfex"), fourcc("cmov"), fourcc("chan"), fourcc("chnl"), fourcc("dvc1"), fourcc("sgpd"), fourcc("sbgp"),
        fourcc("hvcC"), fourcc("vvcC"), fourcc("uuid"), fourcc("Cin\x8e"), fourcc("free"), fourcc("----"), fourcc("sinf"),
        fourcc("frma"), fourcc("senc"), fourcc("saiz"), fourcc("saio"), fourcc("pssh"), fourcc("schm"), fourcc("schi"),
        fourcc("tenc"), fourcc("dfLa"), fourcc("st3d"), fourcc("sv3d"), fourcc("vexu"), fourcc("hfov"), fourcc("dOps"),
        fourcc("dmlp"), fourcc("SmDm"), fourcc("CoLL"), fourcc("vpcC"), fourcc("mdcv"), fourcc("clli"), fourcc("dvcC"),
        fourcc("dvvC"), fourcc("dvwC"), fourcc("hvcE"), fourcc("kind"), fourcc("SA3D"), fourcc("SAND"), fourcc("iloc"),
        fourcc("pcmC"), fourcc("pitm"), fourcc("evcC"), fourcc("idat"), fourcc("imir"), fourcc("iref"), fourcc("ispe"),
        fourcc("irot"), fourcc("iprp"), fourcc("iinf"), fourcc("amve"), fourcc("lhvC"), fourcc("lvcC"), fourcc("apvC"),
        fourcc("iacb"), fourcc("srat"), fourcc("vmhd"), fourcc("mhaC"), fourcc("hoov"), fourcc("keys"), fourcc("loci"),
        fourcc("HMMT"), fourcc("covr"), fourcc("mfra"), fourcc("tfra"), fourcc("mfro"), fourcc("styp"), fourcc("emsg"),
        fourcc("prft"), fourcc("ssix"), fourcc("leva"), fourcc("mehd"),
    };
    std::sort(types.begin(), types.end());
    return types;
}();

bool isParsedByLibav(uint32_t type) { return std::binary_search(parsedByLibav.begin(), parsedByLibav.end(), type); }

// Thrown inside the reader when libavformat has to decide.
struct Decline {};
[[noreturn]] void decline() { throw Decline{}; }

struct Box {
    uint32_t type;
    std::span<const uint8_t> body;
};

// Calls `visit` with each child of a container body. A child that overruns its container, or a size
// no box can have, leaves the file to libavformat: it clamps or stops there, by rules not repeated.
template <class Visit>
void forEachChild(std::span<const uint8_t> body, Visit&& visit) {
    size_t at = 0;
    while (body.size() - at >= 8) {
        uint64_t size = be32(body, at);
        uint32_t type = be32(body, at + 4);
        size_t header = 8;
        if (size == 1) {
            if (body.size() - at < 16) decline();
            size = be64(body, at + 8);
            header = 16;
        } else if (size == 0) {
            size = body.size() - at;
        }
        if (size < header || size > body.size() - at) decline();
        visit(Box{type, body.subspan(at + header, static_cast<size_t>(size) - header)});
        at += static_cast<size_t>(size);
    }
}

// A four-character code as libavformat's tables hold it (first character in the low byte).
unsigned libavTag(uint32_t type) { return __builtin_bswap32(type); }

enum class Kind { data, video, audio, subtitle };

struct Codec {
    Kind kind;
    int id;  // an AVCodecID
};

Codec lookUpCodec(uint32_t format, Kind handler) {
    static const AVCodecTag* const audioTags[] = {avformat_get_mov_audio_tags(), nullptr};
    static const AVCodecTag* const waveTags[] = {avformat_get_riff_audio_tags(), nullptr};
    static const AVCodecTag* const videoTags[] = {avformat_get_mov_video_tags(), nullptr};
    static const AVCodecTag* const bitmapTags[] = {avformat_get_riff_video_tags(), nullptr};
    unsigned tag = libavTag(format);
    int id = av_codec_get_id(audioTags, tag);
    constexpr unsigned ms = 'm' | 's' << 8, ts = 'T' | 'S' << 8;
    if (id <= 0 && ((tag & 0xFFFF) == ms || (tag & 0xFFFF) == ts))
        id = av_codec_get_id(waveTags, __builtin_bswap32(tag) & 0xFFFF);
    Kind kind = handler;
    if (kind != Kind::video && id > 0) {
        kind = Kind::audio;
    } else if (kind != Kind::audio && tag != 0 && format != fourcc("mp4s")) {
        id = av_codec_get_id(videoTags, tag);
        if (id <= 0) id = av_codec_get_id(bitmapTags, tag);
        if (id > 0) kind = Kind::video;
    }
    return {kind, id};
}

// How libavformat classes a track by its handler and sample entry format. Its tables are searched
// twice each (exact, then ignoring case), so the answers are kept per thread.
Codec codecOf(uint32_t format, Kind handler) {
    struct Entry {
        uint32_t format = 0;
        Kind handler = Kind::data;
        Codec codec{Kind::data, 0};
        bool used = false;
    };
    thread_local std::array<Entry, 16> cache;
    thread_local size_t next = 0;
    for (const Entry& e : cache)
        if (e.used && e.format == format && e.handler == handler) return e.codec;
    Codec codec = lookUpCodec(format, handler);
    cache[next] = {format, handler, codec, true};
    next = (next + 1) % cache.size();
    return codec;
}

struct Track {
    Kind handler = Kind::data;
    bool sawTkhd = false;
    bool sawMdhd = false;
    int64_t timescale = 0;
    bool sawStsd = false;
    uint32_t format = 0;
    uint8_t descriptionVersion = 0;  // of the sample description box
    std::span<const uint8_t> entry;  // the one sample entry, its size and format included

    bool sawStts = false, sawStsc = false, sawStsz = false, sawChunks = false, sawElst = false;
    std::span<const uint8_t> times, chunksMap, sizes, chunks, edits;  // table entries only
    uint32_t timeCount = 0, mapCount = 0, chunkCount = 0, sampleCount = 0, editCount = 0;
    uint32_t sampleSize = 0;   // constant size, 0 when `sizes` lists them
    bool wideChunks = false;   // co64
    bool longEdits = false;    // elst version 1
    bool compactSizes = false; // stz2
    bool otherTables = false;  // sync samples, composition offsets, sample groups and the like
    // This or an earlier track has no sample times: libavformat then stops applying edit lists
    // to the tracks from there on (it takes such files for fragmented ones).
    bool editsMayBeIgnored = false;

    uint32_t sizeOf(uint64_t sample) const {
        return sampleSize ? sampleSize : be32(sizes, static_cast<size_t>(sample) * 4);
    }
    uint64_t chunkOffset(uint64_t chunk) const {
        return wideChunks ? be64(chunks, static_cast<size_t>(chunk) * 8) : be32(chunks, static_cast<size_t>(chunk) * 4);
    }
    uint32_t mapFirst(uint32_t i) const { return be32(chunksMap, static_cast<size_t>(i) * 12); }
    uint32_t mapCountAt(uint32_t i) const { return be32(chunksMap, static_cast<size_t>(i) * 12 + 4); }
    uint32_t mapDescription(uint32_t i) const { return be32(chunksMap, static_cast<size_t>(i) * 12 + 8); }
};

// One metadata key as libavformat's dictionary would end up holding it: set or not, and whether its
// text reads as an internet date.
struct MetadataValue {
    bool set = false;
    std::optional<double> date;
};

class Reader {
public:
    Reader(const ByteSource& source, const std::string& url) : source_(source), url_(url) {}

    QuickTimeRead run() {
        try {
            return {false, read()};
        } catch (const Decline&) {
            return {true, std::nullopt};
        }
    }

private:
    std::optional<ClipFile> read();
    void readTopLevel();
    void readMovie(std::span<const uint8_t> body);
    void readMovieHeader(std::span<const uint8_t> body);
    void readTrack(std::span<const uint8_t> body);
    void readMedia(std::span<const uint8_t> body, Track& track);
    void readMediaInformation(std::span<const uint8_t> body, Track& track);
    void readSampleTable(std::span<const uint8_t> body, Track& track);
    void readUserData(std::span<const uint8_t> body, bool movieLevel);
    void readMeta(std::span<const uint8_t> body);
    void readKeys(std::span<const uint8_t> body);
    void readItems(std::span<const uint8_t> body);
    std::optional<Timecode> startTimecode(const Track& track);
    std::optional<uint64_t> firstIndexedSample(const Track& track);
    std::optional<std::pair<uint64_t, uint32_t>> samplePlace(const Track& track, uint64_t sample);

    const ByteSource& source_;
    const std::string& url_;
    std::array<uint8_t, headBytes> head_;  // only the first headSize_ bytes are ever looked at
    size_t headSize_ = 0;
    std::vector<uint8_t> movieBuffer_;

    bool sawMovie_ = false;
    bool sawFree_ = false;
    bool sawMovieHeader_ = false;
    int64_t movieTimescale_ = 0;
    int64_t durationMicros_ = 0;
    std::vector<Track> tracks_;
    bool sawTrackWithoutTimes_ = false;
    bool sawMetadata_ = false;
    bool metadataHandler_ = false;  // a meta box with the 'mdta' handler was read
    bool keysRead_ = false;
    std::vector<std::string_view> keys_;  // 1-based as the items number them; [0] unused
    MetadataValue appleDate_;              // "com.apple.quicktime.creationdate"
    MetadataValue creationTime_;           // "creation_time"
    bool itemDateSet_ = false, itemTimeSet_ = false;
};

// Bytes at `offset` from the head read, or read now; how many came.
size_t readBytes(const ByteSource& source, std::span<const uint8_t> head, uint64_t offset, std::span<uint8_t> out) {
    if (offset < head.size() && head.size() - offset >= out.size()) {
        std::memcpy(out.data(), head.data() + offset, out.size());
        return out.size();
    }
    auto got = source.readAt(offset, out);
    if (!got) decline();
    return *got;
}

void checkUuid(std::span<const uint8_t> body) {
    // libavformat refuses short or huge ones, and reads its manifest and spherical kinds itself.
    static constexpr std::array<uint8_t, 16> manifest{0xa5, 0xd4, 0x0b, 0x30, 0xe8, 0x14, 0x11, 0xdd,
                                                      0xba, 0x2f, 0x08, 0x00, 0x20, 0x0c, 0x9a, 0x66};
    static constexpr std::array<uint8_t, 16> spherical{0xff, 0xcc, 0x82, 0x63, 0xf8, 0x55, 0x4a, 0x93,
                                                       0x88, 0x14, 0x58, 0x7a, 0x02, 0x52, 0x1f, 0xdd};
    if (body.size() < 16 || body.size() >= INT_MAX) decline();
    if (std::equal(manifest.begin(), manifest.end(), body.begin()) ||
        std::equal(spherical.begin(), spherical.end(), body.begin()))
        decline();
}

// A child this reader has no use for: harmless unless libavformat would parse it there.
void otherChild(const Box& box) {
    if (box.type == fourcc("free")) return;
    if (box.type == fourcc("uuid")) return checkUuid(box.body);
    if (isParsedByLibav(box.type)) decline();
}

// libavformat refuses a sound description (QuickTime version 2) with a negative rate or channel count.
void checkSoundDescription(const Track& track) {
    if (!track.sawStsd || codecOf(track.format, track.handler).kind != Kind::audio) return;
    // reserved 6, data reference 2, version 2, revision 2, vendor 4, channels 2, bits 2, id 2, packet 2,
    // rate 4; version 2: struct size 4, rate (double) 8, channels 4.
    std::span<const uint8_t> entry = track.entry;
    if (entry.size() < 18 || be16(entry, 16) != 2) return;
    if (entry.size() < 52) decline();
    double sampleRate = std::bit_cast<double>(be64(entry, 40));
    if (!(sampleRate >= 0 && sampleRate < 2147483648.0) || be32(entry, 48) > static_cast<uint32_t>(INT_MAX)) decline();
}

// Reads an MPEG-4 elementary stream descriptor as libavformat does, up to the decoder configuration:
// its object type and the decoder-specific bytes, if any.
struct StreamDescriptor {
    std::optional<uint8_t> objectType;
    std::optional<std::span<const uint8_t>> specific;
};

StreamDescriptor readStreamDescriptor(std::span<const uint8_t> esds) {
    size_t at = 4;  // version and flags
    auto byte = [&]() -> uint8_t {
        if (at >= esds.size()) decline();
        return esds[at++];
    };
    auto length = [&] {
        size_t n = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t c = byte();
            n = n << 7 | (c & 0x7F);
            if (!(c & 0x80)) break;
        }
        return n;
    };
    auto skip = [&](size_t n) {
        for (size_t i = 0; i < n; ++i) byte();
    };
    StreamDescriptor found;
    if (byte() == 0x03) {  // ES descriptor
        length();
        skip(2);  // ES id
        uint8_t flags = byte();
        if (flags & 0x80) skip(2);
        if (flags & 0x40) skip(byte());
        if (flags & 0x20) skip(2);
    } else {
        skip(2);
    }
    if (byte() != 0x04) return found;  // decoder configuration
    length();
    found.objectType = byte();
    skip(12);  // stream type, buffer size, maximum and average bit rates
    if (byte() != 0x05) return found;  // decoder-specific information
    size_t size = length();
    if (size > esds.size() - at) decline();
    found.specific = esds.subspan(at, size);
    return found;
}

// libavformat refuses a file whose AAC decoder configuration it cannot read. Only configurations it
// certainly reads are taken here (AAC main, LC, SSR or LTP at a listed rate and channel layout);
// every other shape of an MPEG-4 audio track is left to it.
void checkAudioDescriptor(std::span<const uint8_t> esds) {
    StreamDescriptor d = readStreamDescriptor(esds);
    if (!d.objectType || !d.specific) return;  // nothing libavformat would check
    uint8_t type = *d.objectType;
    if (type == 0x69 || type == 0x6B) return;  // MPEG-1/2 audio: no configuration is read
    if (type != 0x40 && (type < 0x66 || type > 0x68)) decline();
    std::span<const uint8_t> config = *d.specific;
    if (config.size() < 2) decline();
    unsigned bits = static_cast<unsigned>(config[0]) << 8 | config[1];
    unsigned objectType = bits >> 11, rateIndex = bits >> 7 & 0xF, channels = bits >> 3 & 0xF;
    if (objectType < 1 || objectType > 4 || rateIndex > 12 || channels > 7) decline();
}

// Any sound track's descriptor, for libavformat reads one wherever it finds it.
void checkSoundConfiguration(const Track& track) {
    if (!track.sawStsd || codecOf(track.format, track.handler).kind != Kind::audio) return;
    std::span<const uint8_t> entry = track.entry;
    if (entry.size() < 36) decline();
    // The boxes after the sound description, as libavformat finds them: version 1 and 2 add fields
    // (when the description box itself is of version 0; otherwise it depends on the brands).
    uint16_t version = be16(entry, 16);
    if (version > 0 && track.descriptionVersion != 0) decline();
    size_t boxesAt = version == 0 ? 36 : version == 1 ? 52 : version == 2 ? 72 : 0;
    if (boxesAt == 0 || entry.size() < boxesAt) decline();
    if (entry.size() - boxesAt <= 8) return;
    forEachChild(entry.subspan(boxesAt), [](const Box& box) {
        if (box.type == fourcc("esds")) return checkAudioDescriptor(box.body);
        if (box.type == fourcc("wave") && box.body.size() > 8) {
            forEachChild(box.body, [](const Box& inner) {
                if (inner.type == fourcc("esds")) checkAudioDescriptor(inner.body);
            });
        }
    });
}

// The nominal rate as libavformat's average rate: all sample durations of the track against its
// sample count, reduced as it reduces them; 25 for a track without samples.
double averageRate(const Track& video) {
    uint64_t total = 0, frames = 0;
    for (uint32_t i = 0; i < video.timeCount; ++i) {
        uint32_t count = be32(video.times, static_cast<size_t>(i) * 8);
        uint32_t delta = be32(video.times, static_cast<size_t>(i) * 8 + 4);
        // Deltas past 2^31 are read differently across libavformat versions.
        if (delta > static_cast<uint32_t>(INT_MAX)) decline();
        if (__builtin_add_overflow(total, static_cast<uint64_t>(delta) * count, &total)) decline();
        frames += count;
    }
    if (total > 0 && total <= static_cast<uint64_t>(INT64_MAX) && frames <= static_cast<uint64_t>(INT_MAX)) {
        int num = 0, den = 0;
        av_reduce(&num, &den, video.timescale * static_cast<int64_t>(frames), static_cast<int64_t>(total), INT_MAX);
        if (num <= 0 || den <= 0) decline();
        return static_cast<double>(num) / static_cast<double>(den);
    }
    // Samples without a usable average: libavformat then guesses a rate from the first timestamps.
    if (video.timeCount > 0 || video.sampleCount > 0 || video.chunkCount > 0) decline();
    return 25.0;
}

// Whether an MPEG-4 elementary stream descriptor names MPEG-4 visual; anything else is left to
// libavformat, which takes the codec from it.
bool describesMpeg4Visual(std::span<const uint8_t> esds) { return readStreamDescriptor(esds).objectType == 0x20; }

// The picture size the video sample entry states, as libavformat reports it: 0 by 0 (left to the
// decoder) for the MPEG-4 Part 2, H.263 and H.261 families. Absent without a sample entry.
std::optional<std::pair<int64_t, int64_t>> pictureSize(const Track& video, int codecId) {
    if (!video.sawStsd) return std::nullopt;
    std::span<const uint8_t> entry = video.entry;
    // header 16, version 2, revision 2, vendor 4, qualities 8, width 2, height 2, resolutions 8,
    // data size 4, frames 2, compressor name 32, depth 2, colour table 2.
    if (entry.size() < 86) decline();
    int64_t width = be16(entry, 32);
    int64_t height = be16(entry, 34);
    // A palette stored in the entry moves the boxes after it.
    if (int depth = be16(entry, 82) & 0x1F; depth == 1 || depth == 2 || depth == 4 || depth == 8) decline();
    std::string_view name(reinterpret_cast<const char*>(entry.data() + 51), std::min<size_t>(entry[50], 31));
    if (name.starts_with("Planar Y'CbCr 8-bit 4:2:0")) {
        width &= ~int64_t{1};
        height &= ~int64_t{1};
    }
    if (video.format == fourcc("H263") && name.starts_with("Sorenson H263")) codecId = AV_CODEC_ID_FLV1;
    if (entry.size() - 86 > 8) {
        forEachChild(entry.subspan(86), [&](const Box& box) {
            if (box.type == fourcc("esds")) {
                if (!describesMpeg4Visual(box.body)) decline();
                codecId = AV_CODEC_ID_MPEG4;
            } else if (box.type == fourcc("ARES") || box.type == fourcc("Cin\x8e") || box.type == fourcc("wave") ||
                       box.type == fourcc("trak") || box.type == fourcc("mdat")) {
                // Boxes that change the size or the codec, or end the entry early, in libavformat.
                decline();
            }
        });
    }
    if (codecId == AV_CODEC_ID_H261 || codecId == AV_CODEC_ID_H263 || codecId == AV_CODEC_ID_MPEG4) return std::pair{0, 0};
    return std::pair{width, height};
}

std::optional<ClipFile> Reader::read() {
    auto got = source_.readAt(0, std::span(head_).first(static_cast<size_t>(std::min<uint64_t>(source_.size(), headBytes))));
    if (!got) decline();
    headSize_ = *got;
    // The usual first boxes; anything else is for libavformat to recognise or refuse.
    static constexpr uint32_t usualFirst[] = {fourcc("ftyp"), fourcc("moov"), fourcc("mdat"), fourcc("free"),
                                              fourcc("skip"), fourcc("wide"), fourcc("pnot"), fourcc("uuid")};
    if (headSize_ < 16 || std::find(std::begin(usualFirst), std::end(usualFirst), be32(head_, 4)) == std::end(usualFirst))
        decline();

    readTopLevel();
    if (!sawMovie_) {
        // Without a movie box libavformat looks again inside free boxes; with none it gives up too.
        if (sawFree_) decline();
        return std::nullopt;
    }
    if (!sawMovieHeader_ || durationMicros_ == AV_NOPTS_VALUE) decline();

    double duration = static_cast<double>(durationMicros_) / AV_TIME_BASE;
    if (!std::isfinite(duration) || !(duration > 0)) return std::nullopt;

    for (const Track& track : tracks_) {
        checkSoundDescription(track);
        checkSoundConfiguration(track);
    }

    const Track* video = nullptr;
    Codec videoCodec{Kind::data, 0};
    for (const Track& track : tracks_) {
        Codec codec = track.sawStsd ? codecOf(track.format, track.handler) : Codec{track.handler, 0};
        if (codec.kind == Kind::video) {
            video = &track;
            videoCodec = codec;
            break;
        }
    }
    if (!video) return std::nullopt;

    FrameRate rate = MediaReader::nearestRate(averageRate(*video));
    ClipFile clip;
    clip.url = url_;
    clip.duration = duration;
    clip.frames = roundHalfAway(duration * rate.fps());
    clip.rate = rate;
    if (auto size = pictureSize(*video, videoCodec.id); size && size->first > 0) {
        clip.width = size->first;
        clip.height = size->second;
    }

    // Phones write the recording's local time with its offset; the movie header's time is UTC.
    for (const MetadataValue* value : {&appleDate_, &creationTime_}) {
        if (value->set && value->date) {
            clip.created = value->date;
            break;
        }
    }

    for (const Track& track : tracks_) {
        if (track.sawStsd && track.format == fourcc("tmcd")) {
            clip.startTC = startTimecode(track);
            break;
        }
    }
    return clip;
}

void Reader::readTopLevel() {
    const uint64_t fileSize = source_.size();
    std::span<const uint8_t> head = std::span(head_).first(headSize_);
    uint64_t at = 0;
    while (fileSize - at >= 8) {
        std::array<uint8_t, 16> header{};
        size_t got = readBytes(source_, head, at, std::span(header).first(static_cast<size_t>(std::min<uint64_t>(16, fileSize - at))));
        if (got < 8) break;
        uint64_t size = be32(header, 0);
        uint32_t type = be32(header, 4);
        uint64_t headerSize = 8;
        if (size == 1) {
            if (fileSize - at < 16 || got < 16) break;
            size = be64(header, 8);
            headerSize = 16;
            if (size > static_cast<uint64_t>(INT64_MAX)) break;
        } else if (size == 0) {
            size = fileSize - at;
        }
        if (size < headerSize) break;
        bool cut = size > fileSize - at;
        size = std::min(size, fileSize - at);
        uint64_t bodyAt = at + headerSize, bodySize = size - headerSize;

        if (type == fourcc("moov")) {
            if (!sawMovie_) {
                sawMovie_ = true;
                if (cut || bodySize > movieBoxLimit) decline();
                if (bodyAt + bodySize <= head.size()) {
                    readMovie(head.subspan(static_cast<size_t>(bodyAt), static_cast<size_t>(bodySize)));
                } else {
                    movieBuffer_.resize(static_cast<size_t>(bodySize));
                    if (readBytes(source_, head, bodyAt, movieBuffer_) < movieBuffer_.size()) decline();
                    readMovie(movieBuffer_);
                }
            }
        } else if (type == fourcc("free")) {
            sawFree_ = true;
        } else if (type == fourcc("ftyp")) {
            // libavformat refuses a file type box too short for its brand and version, and reads
            // AVIF still pictures by other rules.
            std::array<uint8_t, 4> brand{};
            if (bodySize < 8 || readBytes(source_, head, bodyAt, brand) < brand.size() || be32(brand, 0) == fourcc("avif"))
                decline();
        } else if (type == fourcc("uuid")) {
            std::array<uint8_t, 16> id{};
            if (bodySize < 16 || bodySize >= INT_MAX) decline();
            if (readBytes(source_, head, bodyAt, id) < id.size()) decline();
            checkUuid(id);
        } else if (type != fourcc("mdat") && type != fourcc("wide") && isParsedByLibav(type)) {
            decline();
        }
        at += size;
    }
}

void Reader::readMovie(std::span<const uint8_t> body) {
    forEachChild(body, [&](const Box& box) {
        switch (box.type) {
            case fourcc("mvhd"):
                // Later boxes depend on the movie's time scale; metadata order decides which value stays.
                if (sawMovieHeader_ || !tracks_.empty() || sawMetadata_) decline();
                readMovieHeader(box.body);
                break;
            case fourcc("trak"):
                if (!sawMovieHeader_) decline();
                readTrack(box.body);
                break;
            case fourcc("udta"):
                sawMetadata_ = true;
                readUserData(box.body, true);
                break;
            case fourcc("meta"):
                sawMetadata_ = true;
                readMeta(box.body);
                break;
            default:
                // Fragments (mvex), compressed headers (cmov), nested movies and the rest.
                otherChild(box);
        }
    });
}

void Reader::readMovieHeader(std::span<const uint8_t> body) {
    sawMovieHeader_ = true;
    bool longForm = !body.empty() && body[0] == 1;
    if (body.size() < (longForm ? 32u : 20u)) decline();
    int64_t created = longForm ? static_cast<int64_t>(be64(body, 4)) : be32(body, 4);
    int32_t timescale = static_cast<int32_t>(be32(body, longForm ? 20 : 12));
    int64_t duration = longForm ? static_cast<int64_t>(be64(body, 24)) : be32(body, 16);
    movieTimescale_ = timescale > 0 ? timescale : 1;
    durationMicros_ = av_rescale(duration, AV_TIME_BASE, movieTimescale_);

    // As libavformat sets "creation_time": a value since 1904 unless it is too small to be one.
    if (created == 0) return;
    int64_t unix = created >= secondsFrom1904To1970 ? created - secondsFrom1904To1970 : created;
    if (static_cast<int64_t>(static_cast<uint64_t>(unix) * 1000000ULL) / 1000000 != unix) return;
    creationTime_.set = true;
    creationTime_.date.reset();
    if (unix >= earliestReadableTime && unix <= latestReadableTime) creationTime_.date = static_cast<double>(unix);
}

void Reader::readTrack(std::span<const uint8_t> body) {
    Track track;
    forEachChild(body, [&](const Box& box) {
        switch (box.type) {
            case fourcc("tkhd"):
                if (track.sawTkhd) decline();
                track.sawTkhd = true;
                break;
            case fourcc("mdia"): readMedia(box.body, track); break;
            case fourcc("edts"):
                forEachChild(box.body, [&](const Box& edit) {
                    if (edit.type != fourcc("elst")) return otherChild(edit);
                    if (track.sawElst || edit.body.size() < 8) decline();
                    track.sawElst = true;
                    track.longEdits = edit.body[0] == 1;
                    track.editCount = be32(edit.body, 4);
                    size_t width = track.longEdits ? 20 : 12;
                    if ((edit.body.size() - 8) / width != track.editCount || (edit.body.size() - 8) % width != 0) decline();
                    track.edits = edit.body.subspan(8);
                });
                break;
            case fourcc("tref"):
                // A timecode reference is harmless, and so is a single track named by the kinds newer
                // libavformat only groups tracks by (phones link their metadata tracks so); a chapter
                // reference turns a video track into thumbnails.
                forEachChild(box.body, [&](const Box& reference) {
                    if (reference.type == fourcc("tmcd")) return;
                    if ((reference.type == fourcc("cdsc") || reference.type == fourcc("rndr") ||
                         reference.type == fourcc("vdep") || reference.type == fourcc("sbas")) &&
                        reference.body.size() == 4)
                        return;
                    otherChild(reference);
                });
                break;
            case fourcc("udta"): readUserData(box.body, false); break;
            default: otherChild(box);
        }
    });

    // libavformat's checks on the sample tables: a track failing them is half read, or fails the file.
    bool chunks = track.chunkCount > 0, samples = track.sampleCount > 0;
    bool listedSizes = track.sampleSize == 0 && samples;
    if ((chunks && (track.timeCount == 0 || track.mapCount == 0 || (track.sampleSize == 0 && !samples))) ||
        (samples && (!chunks || (track.sampleSize == 0 && !listedSizes))))
        decline();
    if (track.mapCount > 0 && track.mapFirst(track.mapCount - 1) > track.chunkCount) decline();
    // Without a media time scale libavformat borrows the movie's; the video and timecode tracks need their own.
    if (!track.sawMdhd && (track.sawStsd || track.timeCount > 0)) decline();
    if (track.timeCount == 0) sawTrackWithoutTimes_ = true;
    track.editsMayBeIgnored = sawTrackWithoutTimes_;
    tracks_.push_back(track);
}

void Reader::readMedia(std::span<const uint8_t> body, Track& track) {
    forEachChild(body, [&](const Box& box) {
        switch (box.type) {
            case fourcc("mdhd"): {
                if (track.sawMdhd || box.body.empty() || box.body[0] > 1) decline();
                track.sawMdhd = true;
                bool longForm = box.body[0] == 1;
                if (box.body.size() < (longForm ? 32u : 20u)) decline();
                int32_t timescale = static_cast<int32_t>(be32(box.body, longForm ? 20 : 12));
                if (timescale <= 0) decline();
                track.timescale = timescale;
                break;
            }
            case fourcc("hdlr"): {
                // The handler names the track's kind; it must come before the sample entry it governs.
                if (box.body.size() < 12 || track.sawStsd) decline();
                uint32_t subtype = be32(box.body, 8);
                if (subtype == fourcc("vide")) track.handler = Kind::video;
                else if (subtype == fourcc("soun")) track.handler = Kind::audio;
                else if (subtype == fourcc("subp") || subtype == fourcc("clcp")) track.handler = Kind::subtitle;
                else if (subtype == fourcc("m1a ")) decline();
                break;
            }
            case fourcc("minf"): readMediaInformation(box.body, track); break;
            case fourcc("udta"): readUserData(box.body, false); break;
            default: otherChild(box);
        }
    });
}

void Reader::readMediaInformation(std::span<const uint8_t> body, Track& track) {
    forEachChild(body, [&](const Box& box) {
        switch (box.type) {
            case fourcc("hdlr"): {
                // QuickTime's data handler: a kind only if it names one.
                if (box.body.size() < 12 || track.sawStsd) decline();
                uint32_t subtype = be32(box.body, 8);
                if (subtype == fourcc("vide") || subtype == fourcc("soun") || subtype == fourcc("subp") ||
                    subtype == fourcc("clcp") || subtype == fourcc("m1a "))
                    decline();
                break;
            }
            case fourcc("dinf"):
                forEachChild(box.body, [&](const Box& info) {
                    if (info.type != fourcc("dref")) return otherChild(info);
                    // libavformat refuses a reference table without entries or with too many, and
                    // follows aliases to other files: those are its to judge.
                    std::span<const uint8_t> b = info.body;
                    if (b.size() < 8) decline();
                    uint32_t entries = be32(b, 4);
                    if (entries == 0 || entries > (b.size() - 1) / 12 + 1) decline();
                    size_t at = 8;
                    for (uint32_t i = 0; i < entries; ++i) {
                        if (b.size() - at < 12) decline();
                        uint32_t size = be32(b, at);
                        if (size < 12 || size > b.size() - at) decline();
                        if (be32(b, at + 4) == fourcc("alis") && size > 150) decline();
                        at += size;
                    }
                });
                break;
            case fourcc("stbl"): readSampleTable(box.body, track); break;
            case fourcc("vmhd"): break;
            default: otherChild(box);
        }
    });
}

void Reader::readSampleTable(std::span<const uint8_t> body, Track& track) {
    auto entries = [](std::span<const uint8_t> b, size_t header, size_t width, uint32_t& count) {
        if (b.size() < header) decline();
        count = be32(b, header - 4);
        if ((b.size() - header) / width < count) decline();
        return b.subspan(header, static_cast<size_t>(count) * width);
    };
    forEachChild(body, [&](const Box& box) {
        std::span<const uint8_t> b = box.body;
        switch (box.type) {
            case fourcc("stsd"): {
                if (track.sawStsd || b.size() < 16) decline();
                track.sawStsd = true;
                track.descriptionVersion = b[0];
                // One sample description: several are chosen between by rules not repeated here.
                if (be32(b, 4) != 1) decline();
                uint32_t size = be32(b, 8);
                if (size < 16 || size > b.size() - 8) decline();
                track.format = be32(b, 12);
                track.entry = b.subspan(8, size);
                break;
            }
            case fourcc("stts"):
                if (track.sawStts) decline();
                track.sawStts = true;
                track.times = entries(b, 8, 8, track.timeCount);
                if (track.timeCount >= INT_MAX / 8) decline();
                break;
            case fourcc("stsc"): {
                if (track.sawStsc) decline();
                track.sawStsc = true;
                track.chunksMap = entries(b, 8, 12, track.mapCount);
                // libavformat repairs entries out of order or below one; such a table is its to repair.
                for (uint32_t i = 0; i < track.mapCount; ++i) {
                    uint32_t first = track.mapFirst(i), count = track.mapCountAt(i), id = track.mapDescription(i);
                    if (first < i + 1 || first > INT_MAX || count < 1 || count > INT_MAX || id < 1 || id > INT_MAX ||
                        (i > 0 && first <= track.mapFirst(i - 1)))
                        decline();
                }
                break;
            }
            case fourcc("stsz"):
            case fourcc("stz2"): {
                if (track.sawStsz || b.size() < 12) decline();
                track.sawStsz = true;
                track.sampleCount = be32(b, 8);
                if (box.type == fourcc("stsz")) {
                    track.sampleSize = be32(b, 4);
                    if (track.sampleSize == 0 && track.sampleCount > 0) {
                        if (track.sampleCount >= (INT_MAX - 4 - 8 * 64) / 32 || (b.size() - 12) / 4 < track.sampleCount)
                            decline();
                        track.sizes = b.subspan(12, static_cast<size_t>(track.sampleCount) * 4);
                        // libavformat keeps sizes as signed numbers and refuses the file for one past 2^31.
                        for (size_t at = 0; at < track.sizes.size(); at += 4)
                            if (track.sizes[at] & 0x80) decline();
                    }
                } else {
                    track.compactSizes = true;
                    uint8_t field = b[7];
                    if (field != 4 && field != 8 && field != 16 && field != 32) decline();
                    if (field == 32 || track.sampleCount >= (INT_MAX - 4 - 8 * 64) / field ||
                        b.size() - 12 < (static_cast<uint64_t>(track.sampleCount) * field + 4) / 8)
                        decline();
                }
                break;
            }
            case fourcc("stco"):
            case fourcc("co64"):
                if (track.sawChunks) decline();
                track.sawChunks = true;
                track.wideChunks = box.type == fourcc("co64");
                track.chunks = entries(b, 8, track.wideChunks ? 8 : 4, track.chunkCount);
                break;
            case fourcc("stss"):
            case fourcc("stps"): {
                // Tables this reader does not use, but whose entries libavformat reads on past the
                // box, failing the file where that runs off its end.
                uint32_t count = 0;
                entries(b, 8, 4, count);
                track.otherTables = true;
                break;
            }
            case fourcc("ctts"): {
                uint32_t count = 0;
                entries(b, 8, 8, count);
                track.otherTables = true;
                break;
            }
            case fourcc("sbgp"): {
                uint32_t count = 0;
                entries(b, !b.empty() && b[0] == 1 ? 16 : 12, 8, count);
                track.otherTables = true;
                break;
            }
            case fourcc("sdtp"):
            case fourcc("sgpd"): track.otherTables = true; break;
            default: otherChild(box);
        }
    });
}

void Reader::readUserData(std::span<const uint8_t> body, bool movieLevel) {
    forEachChild(body, [&](const Box& box) {
        if (box.type == fourcc("meta")) {
            // Track-level metadata lands in libavformat's stream or file dictionaries by version.
            if (!movieLevel) decline();
            return readMeta(box.body);
        }
        // Text items go to keys this reader never asks for; the location and chapter items can fail
        // a file in libavformat.
        if (box.type == fourcc("loci") || box.type == fourcc("HMMT") || box.type == fourcc("chpl")) decline();
        otherChild(box);
    });
}

void Reader::readMeta(std::span<const uint8_t> body) {
    // libavformat looks for "hdlr" four bytes at a time and reads the boxes from the one it finds,
    // which takes both the QuickTime form and the ISO form (with version and flags).
    size_t at = 0;
    size_t left = body.size();
    bool found = false;
    while (left > 8 && !found) {
        found = be32(body, at) == fourcc("hdlr");
        at += 4;
        left -= 4;
    }
    if (!found) return;
    // Found at the very start, libavformat would read from before the box.
    if (at < 8) decline();
    forEachChild(body.subspan(at - 8), [&](const Box& box) {
        switch (box.type) {
            case fourcc("hdlr"):
                if (box.body.size() < 12) decline();
                if (be32(box.body, 8) == fourcc("mdta")) metadataHandler_ = true;
                break;
            case fourcc("keys"):
                // Only the first key table is read, and only after an 'mdta' handler.
                if (metadataHandler_ && !keysRead_) readKeys(box.body);
                break;
            case fourcc("ilst"): readItems(box.body); break;
            default: otherChild(box);
        }
    });
}

void Reader::readKeys(std::span<const uint8_t> body) {
    if (body.size() < 8) decline();
    uint32_t count = be32(body, 4);
    if (count > (body.size() - 8) / 8) decline();
    keysRead_ = true;
    keys_.assign(1, std::string_view());
    size_t at = 8;
    for (uint32_t i = 0; i < count; ++i) {
        if (body.size() - at < 8) decline();
        uint32_t size = be32(body, at);
        if (size < 8 || size > body.size() - at || be32(body, at + 4) != fourcc("mdta")) decline();
        std::string_view key(reinterpret_cast<const char*>(body.data() + at + 8), size - 8);
        keys_.push_back(key.substr(0, key.find('\0')));
        at += size;
    }
}

void Reader::readItems(std::span<const uint8_t> body) {
    forEachChild(body, [&](const Box& item) {
        if (item.type == fourcc("covr") || item.type == fourcc("----") || isParsedByLibav(item.type)) decline();
        std::span<const uint8_t> b = item.body;
        if (b.size() <= 8) return;
        uint32_t dataSize = be32(b, 0);
        if (be32(b, 4) != fourcc("data") || dataSize > b.size() || dataSize < 16) return;
        if (!metadataHandler_ || !keysRead_) return;
        uint32_t index = item.type;  // the item's type is its key's number
        if (index == 0 || index >= keys_.size()) return;
        std::string_view key = keys_[index];
        if (key == "com.apple.quicktime.artwork") decline();
        MetadataValue* value = nullptr;
        bool* again = nullptr;
        if (key == "com.apple.quicktime.creationdate") value = &appleDate_, again = &itemDateSet_;
        else if (key == "creation_time") value = &creationTime_, again = &itemTimeSet_;
        if (!value) return;
        // A second value for the key is joined or replaced depending on the libavformat version.
        if (*again || dataSize != b.size()) decline();
        uint32_t dataType = be32(b, 8);
        uint32_t textSize = dataSize - 16;
        if (dataType == 0 || dataType == 1 || dataType == 3 || dataType == 4) {
            std::string_view text(reinterpret_cast<const char*>(b.data() + 16), textSize);
            text = text.substr(0, text.find('\0'));
            *value = {true, parseInternetDate(text, true)};
        } else if (dataType == 21 || dataType == 22 || (dataType == 23 && textSize >= 4)) {
            *value = {true, std::nullopt};  // a number, never a date
        } else {
            return;  // libavformat skips other kinds of data
        }
        *again = true;
    });
}

std::optional<Timecode> Reader::startTimecode(const Track& track) {
    // Only a data track keeps the timecode sample description where libavformat's answer comes from.
    Codec codec = codecOf(track.format, track.handler);
    if (codec.kind != Kind::data || track.handler != Kind::data) decline();
    // reserved 6, data reference 2, reserved 4, flags 4, time scale 4, frame duration 4, frames 1.
    if (track.entry.size() < 33) return std::nullopt;
    uint32_t flags = be32(track.entry, 20);
    uint8_t quanta = track.entry[32];
    if (quanta == 0) return std::nullopt;

    auto sample = firstIndexedSample(track);
    if (!sample) return std::nullopt;
    auto place = samplePlace(track, *sample);
    if (!place || place->second < 4 || place->second >= negativeInIndex) return std::nullopt;
    std::array<uint8_t, 4> bytes{};
    std::span<const uint8_t> head = std::span(head_).first(headSize_);
    if (readBytes(source_, head, place->first, bytes) < bytes.size()) return std::nullopt;
    return movieTimecode(be32(bytes, 0), quanta, (flags & 1) != 0);
}

// The sample libavformat puts first in the track's index: the first, unless the edit list starts
// later into the media, where it is the first sample at the latest time not past that start.
std::optional<uint64_t> Reader::firstIndexedSample(const Track& track) {
    if (track.otherTables || track.compactSizes) decline();
    for (uint32_t i = 0; i < track.mapCount; ++i)
        if (track.mapDescription(i) != 1) decline();
    if (track.sampleCount == 0) return std::nullopt;
    if (track.sampleCount > timecodeSampleLimit || track.chunkCount > timecodeSampleLimit) decline();

    if (!track.sawElst || track.editCount == 0) return 0;
    std::optional<int64_t> start;
    for (uint32_t i = 0; i < track.editCount && !start; ++i) {
        size_t at = static_cast<size_t>(i) * (track.longEdits ? 20 : 12);
        int64_t time = track.longEdits ? static_cast<int64_t>(be64(track.edits, at + 8))
                                       : static_cast<int32_t>(be32(track.edits, at + 4));
        if (time != -1) start = time;
    }
    if ((!start || *start > 0) && track.editsMayBeIgnored) decline();
    if (!start) return std::nullopt;  // only empty edits: no sample is indexed
    if (*start <= 0) return 0;

    // Samples the index holds: those the chunks carry, up to the sample count.
    uint64_t indexed = 0;
    uint32_t mapIndex = 0;
    for (uint32_t chunk = 0; chunk < track.chunkCount && indexed < track.sampleCount; ++chunk) {
        while (mapIndex + 1 < track.mapCount && chunk + 1 == track.mapFirst(mapIndex + 1)) ++mapIndex;
        indexed = std::min<uint64_t>(track.sampleCount, indexed + track.mapCountAt(mapIndex));
    }
    uint64_t found = 0;
    int64_t foundTime = 0, time = 0;
    uint32_t timeIndex = 0, inEntry = 0;
    for (uint64_t sample = 0; sample < indexed; ++sample) {
        if (time > *start) break;
        if (time != foundTime || sample == 0) found = sample, foundTime = time;
        uint32_t delta = be32(track.times, static_cast<size_t>(timeIndex) * 8 + 4);
        if (delta > static_cast<uint32_t>(INT_MAX)) decline();
        time += delta;
        if (++inEntry == be32(track.times, static_cast<size_t>(timeIndex) * 8) && timeIndex + 1 < track.timeCount) {
            ++timeIndex;
            inEntry = 0;
        }
    }
    return found;
}

// Where a sample lies and how long it is, walking the chunks as libavformat builds its index.
std::optional<std::pair<uint64_t, uint32_t>> Reader::samplePlace(const Track& track, uint64_t sample) {
    uint64_t first = 0;
    uint32_t mapIndex = 0;
    for (uint32_t chunk = 0; chunk < track.chunkCount; ++chunk) {
        while (mapIndex + 1 < track.mapCount && chunk + 1 == track.mapFirst(mapIndex + 1)) ++mapIndex;
        uint32_t count = track.mapCountAt(mapIndex);
        if (sample < first + count) {
            uint64_t offset = track.chunkOffset(chunk);
            if (offset > static_cast<uint64_t>(INT64_MAX)) decline();
            for (uint64_t s = first; s <= sample; ++s) {
                uint32_t size = track.sizeOf(s);
                if (size > largestSampleSize || offset > static_cast<uint64_t>(INT64_MAX) - size) decline();
                if (s == sample) return std::pair{offset, size};
                offset += size;
            }
        }
        first += count;
    }
    return std::nullopt;
}

}  // namespace

QuickTimeRead readQuickTime(const ByteSource& source, const std::string& url) {
    return Reader(source, url).run();
}

}  // namespace tallyhive
