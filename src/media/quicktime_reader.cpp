#include "media/quicktime_reader.h"

#include "bytes/byte_cursor.h"
#include "media/internet_date.h"
#include "media/media_reader.h"
#include "media/movie_timecode.h"
#include "time/rounding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

// Boxes as ISO/IEC 14496-12 (ISO base media) and Apple's QuickTime File Format define them. Only
// the boxes that carry the record's facts are read; every other box is stepped over by its size.

namespace tallyhive {
namespace {

constexpr uint32_t fourcc(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

// Enough for the header of a long clip, or the whole of a short one, in one read.
constexpr size_t headBytes = 16 * 1024;
constexpr uint64_t movieBoxLimit = 64 << 20;
constexpr int64_t secondsFrom1904To1970 = 2082844800;
// Dates past 9999-12-31T23:59:59Z have no four-digit year to be shown with.
constexpr uint64_t latestDateSince1904 = 253402300799 + secondsFrom1904To1970;
constexpr int64_t microsPerSecond = 1000000;
// A track that states no usable rate counts as 25 fps, as one whose rate cannot be read.
constexpr double unknownRate = 25.0;

// Sample entry (14496-12 8.5.2): six reserved bytes and a data reference index, then the fields of
// its kind. Offsets are from the start of the entry's body, after its size and format.
constexpr size_t sampleEntryHeader = 8;
// VisualSampleEntry: pre-defined 2, reserved 2, pre-defined 12, then width and height (16 bits each).
constexpr size_t visualWidthAt = sampleEntryHeader + 16;
// QuickTime timecode sample description: reserved 4, flags 4, time scale 4, frame duration 4,
// number of frames 1. Flag bit 0 is drop frame.
constexpr size_t timecodeFlagsAt = sampleEntryHeader + 4;
constexpr size_t timecodeFramesAt = timecodeFlagsAt + 12;
// Track header (8.3.2) width and height, 16.16 fixed point, after the matrix: version 0 and 1.
constexpr size_t trackWidthAtV0 = 76;
constexpr size_t trackWidthAtV1 = 88;
// An edit list entry's media time that marks an empty edit (8.6.6).
constexpr int64_t emptyEdit = -1;

// The top-level kinds a movie file starts with; anything else is not one for this reader.
constexpr uint32_t usualFirst[] = {fourcc("ftyp"), fourcc("moov"), fourcc("mdat"), fourcc("free"),
                                   fourcc("skip"), fourcc("wide"), fourcc("pnot"), fourcc("uuid")};

// Thrown inside the reader for a structure it does not parse: the caller asks libavformat.
struct Declined {};
[[noreturn]] void decline() { throw Declined{}; }

struct Box {
    uint32_t type = 0;
    ByteCursor body;
};

// The next child of a container's body. Fewer than 8 bytes left end the list (QuickTime user data
// ends with a 32-bit zero); a child that overruns its container is damage.
bool nextBox(ByteCursor& in, Box& box) {
    if (in.remaining() < 8) return false;
    uint32_t size32 = 0;
    in.readBe32(size32);
    in.readBe32(box.type);
    uint64_t size = size32;
    uint64_t header = 8;
    if (size == 1) {
        if (!in.readBe64(size)) decline();
        header = 16;
    } else if (size == 0) {
        size = header + in.remaining();
    }
    if (size < header || size - header > in.remaining()) decline();
    in.readCursor(static_cast<size_t>(size - header), box.body);
    return true;
}

template <class Visit>
void forEachChild(ByteCursor body, Visit&& visit) {
    for (Box box; nextBox(body, box);) visit(box);
}

// `units` of 1/`timescale` s in whole microseconds, halves rounded up, as seconds.
double roundedSeconds(uint64_t units, uint32_t timescale) {
    constexpr uint64_t perSecond = microsPerSecond;
    uint64_t whole = units / timescale;
    if (whole > UINT64_MAX / perSecond - 1) return static_cast<double>(units) / timescale;
    uint64_t micros = whole * perSecond + ((units % timescale) * perSecond + timescale / 2) / timescale;
    return static_cast<double>(micros) / static_cast<double>(microsPerSecond);
}

// A full box's version; the flags are skipped.
uint8_t fullBoxVersion(ByteCursor& body) {
    uint8_t version = 0;
    if (!body.readU8(version) || !body.skip(3)) decline();
    return version;
}

// The entries of a sample table box: version and flags, the count, then the entries.
// A count the box cannot hold is damage.
ByteCursor tableEntries(ByteCursor body, size_t entryWidth, uint32_t& count) {
    ByteCursor entries;
    if (!body.skip(4) || !body.readBe32(count) ||
        static_cast<uint64_t>(count) * entryWidth > body.remaining() ||
        !body.readCursor(static_cast<size_t>(count) * entryWidth, entries))
        decline();
    return entries;
}

struct Track {
    uint32_t handler = 0;
    uint32_t format = 0;  // of the first sample entry
    bool hasEntry = false;
    ByteCursor entry;     // the first sample entry's body
    uint32_t timescale = 0;
    int64_t headerWidth = 0, headerHeight = 0;
    // Sample tables as found, read only for the tracks the record needs.
    ByteCursor stts, stsc, stsz, stz2, stco, co64, elst;
    bool hasStz2 = false, hasCo64 = false, hasElst = false;
};

// One sample's size from stsz or stz2.
class SampleSizes {
public:
    explicit SampleSizes(const Track& track) {
        ByteCursor box = track.hasStz2 ? track.stz2 : track.stsz;
        if (track.hasStz2) {
            uint8_t field = 0;
            if (!box.skip(4 + 3) || !box.readU8(field) || !box.readBe32(count_)) decline();
            if (field != 4 && field != 8 && field != 16) decline();
            fieldBits_ = field;
            if ((static_cast<uint64_t>(count_) * field + 7) / 8 > box.remaining()) decline();
        } else {
            if (!box.skip(4) || !box.readBe32(constant_) || !box.readBe32(count_)) decline();
            if (constant_ == 0) {
                fieldBits_ = 32;
                if (static_cast<uint64_t>(count_) * 4 > box.remaining()) decline();
            }
        }
        table_ = box.rest();
    }

    uint32_t count() const { return count_; }

    // The bytes of samples `first` to `last` (not included); absent past the table or beyond 64 bits.
    std::optional<uint64_t> total(uint64_t first, uint64_t last) const {
        if (last > count_) return std::nullopt;
        uint64_t sum = 0;
        if (fieldBits_ == 0) {
            if (__builtin_mul_overflow(last - first, static_cast<uint64_t>(constant_), &sum)) return std::nullopt;
            return sum;
        }
        for (uint64_t s = first; s < last; ++s)
            if (__builtin_add_overflow(sum, *at(s), &sum)) return std::nullopt;
        return sum;
    }

    std::optional<uint32_t> at(uint64_t sample) const {
        if (sample >= count_) return std::nullopt;
        if (fieldBits_ == 0) return constant_;
        ByteCursor entries(table_);
        uint64_t bit = sample * fieldBits_;
        entries.skip(static_cast<size_t>(bit / 8));
        if (fieldBits_ == 32) {
            uint32_t size = 0;
            entries.readBe32(size);
            return size;
        }
        if (fieldBits_ == 16) {
            uint16_t size = 0;
            entries.readBe16(size);
            return size;
        }
        uint8_t byte = 0;
        entries.readU8(byte);
        if (fieldBits_ == 8) return byte;
        return bit % 8 == 0 ? byte >> 4 : byte & 0x0F;
    }

private:
    uint32_t constant_ = 0;
    uint32_t count_ = 0;
    unsigned fieldBits_ = 0;  // 0: every sample has `constant_` bytes
    std::span<const uint8_t> table_;
};

// The first video track's rate: its sample count against the sum of its sample durations (stts),
// in its media time scale. Absent when the track states no such times.
std::optional<double> averageRate(const Track& video) {
    if (video.timescale == 0) return std::nullopt;
    uint32_t count = 0;
    ByteCursor entries = tableEntries(video.stts, 8, count);
    uint64_t frames = 0, total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t samples = 0, delta = 0;
        entries.readBe32(samples);
        entries.readBe32(delta);
        frames += samples;
        if (__builtin_add_overflow(total, static_cast<uint64_t>(samples) * delta, &total)) return std::nullopt;
    }
    if (frames == 0 || total == 0) return std::nullopt;
    return static_cast<double>(video.timescale) * static_cast<double>(frames) / static_cast<double>(total);
}

// Frame durations that vary beyond rounding and a twentieth: a frame rate that is not constant.
constexpr double variableBeyond = 1.05;

// The shortest and longest frame of the first video track from its sample times, leaving out its last
// frame, which writers often cut short at the end of the recording; absent when they differ by no
// more than a tick of the time scale (a rate that does not divide it evenly) or a twentieth.
std::optional<FrameSpread> variableFrames(const Track& video) {
    if (video.timescale == 0) return std::nullopt;
    uint32_t count = 0;
    ByteCursor entries = tableEntries(video.stts, 8, count);
    uint32_t shortest = UINT32_MAX, longest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t samples = 0, delta = 0;
        entries.readBe32(samples);
        entries.readBe32(delta);
        if (i + 1 == count) --samples;
        if (samples == 0 || samples == UINT32_MAX) continue;
        shortest = std::min(shortest, delta);
        longest = std::max(longest, delta);
    }
    if (longest == 0 || shortest == 0 || longest - shortest <= 1 ||
        static_cast<double>(longest) <= variableBeyond * static_cast<double>(shortest))
        return std::nullopt;
    return FrameSpread{static_cast<double>(shortest) / video.timescale, static_cast<double>(longest) / video.timescale};
}

// The stated picture size: the video sample entry's, else the track header's. Absent when neither
// gives a width.
std::optional<std::pair<int64_t, int64_t>> pictureSize(const Track& video) {
    if (video.hasEntry) {
        ByteCursor entry = video.entry;
        uint16_t width = 0, height = 0;
        if (entry.skip(visualWidthAt) && entry.readBe16(width) && entry.readBe16(height) && width > 0)
            return std::pair<int64_t, int64_t>{width, height};
    }
    if (video.headerWidth > 0) return std::pair{video.headerWidth, video.headerHeight};
    return std::nullopt;
}

// The sample shown first: the one playing at the first non-empty edit's media time (the first
// sample without an edit list). Absent when the edits are all empty or start past the media.
std::optional<uint64_t> firstShownSample(const Track& track) {
    if (!track.hasElst) return 0;
    ByteCursor elst = track.elst;
    uint8_t version = fullBoxVersion(elst);
    uint32_t count = 0;
    if (!elst.readBe32(count)) decline();
    std::optional<int64_t> start;
    for (uint32_t i = 0; i < count && !start; ++i) {
        int64_t mediaTime = 0;
        if (version == 1) {
            uint64_t duration = 0, time = 0;
            if (!elst.readBe64(duration) || !elst.readBe64(time) || !elst.skip(4)) decline();
            mediaTime = static_cast<int64_t>(time);
        } else {
            uint32_t duration = 0, time = 0;
            if (!elst.readBe32(duration) || !elst.readBe32(time) || !elst.skip(4)) decline();
            mediaTime = static_cast<int32_t>(time);
        }
        if (mediaTime != emptyEdit) start = mediaTime;
    }
    if (count == 0) return 0;
    if (!start) return std::nullopt;
    if (*start <= 0) return 0;

    uint32_t entries = 0;
    ByteCursor times = tableEntries(track.stts, 8, entries);
    uint64_t time = 0, sample = 0;
    const auto target = static_cast<uint64_t>(*start);
    for (uint32_t i = 0; i < entries; ++i) {
        uint32_t samples = 0, delta = 0;
        times.readBe32(samples);
        times.readBe32(delta);
        uint64_t span = static_cast<uint64_t>(samples) * delta;
        if (delta > 0 && target - time < span) return sample + (target - time) / delta;
        if (__builtin_add_overflow(time, span, &time) || time > target) return std::nullopt;
        sample += samples;
    }
    return std::nullopt;
}

// Where a sample lies and how long it is, from the chunk map, chunk offsets and sizes. Absent when
// the tables do not place it.
std::optional<std::pair<uint64_t, uint32_t>> samplePlace(const Track& track, uint64_t sample) {
    uint32_t chunkCount = 0, mapCount = 0;
    ByteCursor offsets = track.hasCo64 ? tableEntries(track.co64, 8, chunkCount) : tableEntries(track.stco, 4, chunkCount);
    ByteCursor map = tableEntries(track.stsc, 12, mapCount);
    SampleSizes sizes(track);

    uint64_t firstOfRun = 0;  // the first sample of the run of chunks this map entry describes
    // Each entry: first chunk (1-based), samples per chunk, sample description index.
    uint32_t first = 0, perChunk = 0;
    if (!map.readBe32(first) || !map.readBe32(perChunk) || !map.skip(4)) return std::nullopt;
    for (uint32_t i = 0; i < mapCount; ++i) {
        uint32_t next = chunkCount + 1;  // first chunk of the next run, 1-based
        uint32_t nextPerChunk = 0;
        if (i + 1 < mapCount) {
            map.readBe32(next);
            map.readBe32(nextPerChunk);
            map.skip(4);
        }
        if (first < 1 || next <= first || next > chunkCount + 1 || perChunk == 0) return std::nullopt;
        uint64_t inRun = static_cast<uint64_t>(next - first) * perChunk;
        if (sample < firstOfRun + inRun) {
            uint64_t chunk = first - 1 + (sample - firstOfRun) / perChunk;
            uint64_t firstInChunk = sample - (sample - firstOfRun) % perChunk;
            ByteCursor entry = offsets;
            uint64_t offset = 0;
            if (track.hasCo64) {
                entry.skip(static_cast<size_t>(chunk) * 8);
                entry.readBe64(offset);
            } else {
                uint32_t offset32 = 0;
                entry.skip(static_cast<size_t>(chunk) * 4);
                entry.readBe32(offset32);
                offset = offset32;
            }
            auto before = sizes.total(firstInChunk, sample);
            auto size = sizes.at(sample);
            if (!before || !size || __builtin_add_overflow(offset, *before, &offset)) return std::nullopt;
            return std::pair{offset, *size};
        }
        firstOfRun += inRun;
        first = next;
        perChunk = nextPerChunk;
    }
    return std::nullopt;
}

class Reader {
public:
    Reader(const ByteSource& source, const std::string& url) : source_(source), url_(url) {}

    QuickTimeRead run() {
        try {
            return {false, read()};
        } catch (const Declined&) {
            return {true, std::nullopt};
        }
    }

private:
    std::optional<ClipFile> read();
    // The first movie box's body, or absent when the file has none.
    std::optional<ByteCursor> findMovie();
    void readMovie(ByteCursor body);
    void readMovieHeader(ByteCursor body);
    void readTrack(ByteCursor body);
    void readMedia(ByteCursor body, Track& track);
    void readSampleTable(ByteCursor body, Track& track);
    void readMeta(ByteCursor body);
    void readItems(ByteCursor body, const std::vector<std::string_view>& keys);
    std::optional<Timecode> startTimecode(const Track& track);
    // Bytes at `offset`, from the first read when it holds them; how many came.
    size_t readAt(uint64_t offset, std::span<uint8_t> out);

    const ByteSource& source_;
    const std::string& url_;
    std::array<uint8_t, headBytes> head_;  // only the first headSize_ bytes are ever looked at
    size_t headSize_ = 0;
    std::vector<uint8_t> movieBuffer_;

    bool sawMovieHeader_ = false;
    std::optional<double> duration_;
    std::optional<double> headerDate_;  // the movie header's creation time
    std::optional<double> appleDate_;   // "com.apple.quicktime.creationdate"
    std::optional<double> keyDate_;     // "creation_time", as some writers name the key
    std::vector<Track> tracks_;
};

size_t Reader::readAt(uint64_t offset, std::span<uint8_t> out) {
    if (offset < headSize_ && headSize_ - offset >= out.size()) {
        std::memcpy(out.data(), head_.data() + offset, out.size());
        return out.size();
    }
    auto got = source_.readAt(offset, out);
    if (!got) decline();
    return *got;
}

std::optional<ClipFile> Reader::read() {
    auto got = source_.readAt(0, std::span(head_).first(static_cast<size_t>(std::min<uint64_t>(source_.size(), headBytes))));
    if (!got) decline();
    headSize_ = *got;
    ByteCursor first{std::span(head_).first(headSize_)};
    uint32_t firstType = 0;
    if (!first.skip(4) || !first.readBe32(firstType) ||
        std::find(std::begin(usualFirst), std::end(usualFirst), firstType) == std::end(usualFirst))
        decline();

    std::optional<ByteCursor> movie = findMovie();
    if (!movie) return std::nullopt;
    readMovie(*movie);
    if (!sawMovieHeader_) decline();
    if (!duration_ || !std::isfinite(*duration_) || !(*duration_ > 0)) return std::nullopt;

    const Track* video = nullptr;
    for (const Track& track : tracks_)
        if (track.handler == fourcc("vide")) {
            video = &track;
            break;
        }
    if (!video) return std::nullopt;

    FrameRate rate = MediaReader::nearestRate(averageRate(*video).value_or(unknownRate));
    ClipFile clip;
    clip.url = url_;
    clip.fileSize = static_cast<int64_t>(std::min<uint64_t>(source_.size(), INT64_MAX));
    clip.duration = *duration_;
    clip.frames = roundHalfAway(*duration_ * rate.fps());
    clip.rate = rate;
    if (auto size = pictureSize(*video)) {
        clip.width = size->first;
        clip.height = size->second;
    }
    clip.variableFrames = variableFrames(*video);
    // A movie without a sound track has no LTC to look for, and reading it would load FFmpeg for nothing.
    clip.soundless = std::none_of(tracks_.begin(), tracks_.end(),
                                  [](const Track& track) { return track.handler == fourcc("soun"); });
    // Phones write the recording's local time with its offset; the movie header's time is UTC.
    clip.created = appleDate_ ? appleDate_ : keyDate_ ? keyDate_ : headerDate_;

    for (const Track& track : tracks_) {
        if (track.hasEntry && track.format == fourcc("tmcd") && track.handler != fourcc("vide") &&
            track.handler != fourcc("soun")) {
            clip.startTC = startTimecode(track);
            break;
        }
    }
    return clip;
}

std::optional<ByteCursor> Reader::findMovie() {
    const uint64_t fileSize = source_.size();
    uint64_t at = 0;
    while (fileSize - at >= 8) {
        std::array<uint8_t, 16> bytes{};
        size_t got = readAt(at, std::span(bytes).first(static_cast<size_t>(std::min<uint64_t>(16, fileSize - at))));
        ByteCursor header{std::span(bytes).first(got)};
        uint32_t size32 = 0, type = 0;
        if (!header.readBe32(size32) || !header.readBe32(type)) return std::nullopt;
        uint64_t size = size32, headerSize = 8;
        if (size == 1) {
            if (!header.readBe64(size)) return std::nullopt;
            headerSize = 16;
        } else if (size == 0) {
            size = fileSize - at;
        }
        // Movie fragments carry samples the movie box does not describe.
        if (type == fourcc("moof")) decline();
        if (type == fourcc("moov")) {
            if (size < headerSize || size > fileSize - at || size - headerSize > movieBoxLimit) decline();
            uint64_t bodyAt = at + headerSize, bodySize = size - headerSize;
            if (bodyAt + bodySize <= headSize_)
                return ByteCursor(std::span(head_).subspan(static_cast<size_t>(bodyAt), static_cast<size_t>(bodySize)));
            movieBuffer_.resize(static_cast<size_t>(bodySize));
            if (readAt(bodyAt, movieBuffer_) < movieBuffer_.size()) decline();
            return ByteCursor(movieBuffer_);
        }
        // A size no box can have ends the walk: whatever follows is not a box.
        if (size < headerSize || size > fileSize - at) return std::nullopt;
        at += size;
    }
    return std::nullopt;
}

void Reader::readMovie(ByteCursor body) {
    forEachChild(body, [&](const Box& box) {
        switch (box.type) {
            case fourcc("mvhd"): readMovieHeader(box.body); break;
            case fourcc("trak"): readTrack(box.body); break;
            case fourcc("meta"): readMeta(box.body); break;
            case fourcc("udta"):
                forEachChild(box.body, [&](const Box& item) {
                    if (item.type == fourcc("meta")) readMeta(item.body);
                });
                break;
            // Movie extends: the samples are in fragments. A compressed movie box holds the rest.
            case fourcc("mvex"):
            case fourcc("cmov"): decline();
            default: break;
        }
    });
}

void Reader::readMovieHeader(ByteCursor body) {
    if (sawMovieHeader_) return;  // the first one counts
    sawMovieHeader_ = true;
    uint8_t version = fullBoxVersion(body);
    uint64_t created = 0, duration = 0;
    uint32_t timescale = 0;
    bool read = false;
    if (version == 1) {
        read = body.readBe64(created) && body.skip(8) && body.readBe32(timescale) && body.readBe64(duration);
    } else if (version == 0) {
        uint32_t created32 = 0, duration32 = 0;
        read = body.readBe32(created32) && body.skip(4) && body.readBe32(timescale) && body.readBe32(duration32);
        created = created32;
        // All ones: the duration is not known (14496-12 8.2.2.3).
        duration = duration32 == 0xFFFFFFFF ? UINT64_MAX : duration32;
    }
    if (!read || timescale == 0 || duration == UINT64_MAX) decline();
    // In whole microseconds, rounded, as the system measures every container's length.
    duration_ = roundedSeconds(duration, timescale);
    if (created != 0 && created <= latestDateSince1904)
        headerDate_ = static_cast<double>(static_cast<int64_t>(created) - secondsFrom1904To1970);
}

void Reader::readTrack(ByteCursor body) {
    Track track;
    forEachChild(body, [&](const Box& box) {
        switch (box.type) {
            case fourcc("tkhd"): {
                ByteCursor header = box.body;
                uint8_t version = fullBoxVersion(header);
                uint32_t width = 0, height = 0;
                if (header.skip((version == 1 ? trackWidthAtV1 : trackWidthAtV0) - 4) && header.readBe32(width) &&
                    header.readBe32(height)) {
                    track.headerWidth = width >> 16;
                    track.headerHeight = height >> 16;
                }
                break;
            }
            case fourcc("mdia"): readMedia(box.body, track); break;
            case fourcc("edts"):
                forEachChild(box.body, [&](const Box& edit) {
                    if (edit.type == fourcc("elst") && !track.hasElst) {
                        track.elst = edit.body;
                        track.hasElst = true;
                    }
                });
                break;
            default: break;
        }
    });
    tracks_.push_back(track);
}

void Reader::readMedia(ByteCursor body, Track& track) {
    forEachChild(body, [&](const Box& box) {
        switch (box.type) {
            case fourcc("mdhd"): {
                ByteCursor header = box.body;
                uint8_t version = fullBoxVersion(header);
                // Creation and modification times, 8 bytes each in version 1, 4 in version 0.
                if (!header.skip(version == 1 ? 16 : 8) || !header.readBe32(track.timescale)) decline();
                break;
            }
            case fourcc("hdlr"): {
                // Version and flags, then QuickTime's component type (zero in ISO files), then the handler.
                ByteCursor handler = box.body;
                if (!handler.skip(8) || !handler.readBe32(track.handler)) decline();
                break;
            }
            case fourcc("minf"):
                forEachChild(box.body, [&](const Box& info) {
                    if (info.type == fourcc("stbl")) readSampleTable(info.body, track);
                });
                break;
            default: break;
        }
    });
}

void Reader::readSampleTable(ByteCursor body, Track& track) {
    forEachChild(body, [&](const Box& box) {
        switch (box.type) {
            case fourcc("stsd"): {
                ByteCursor descriptions = box.body;
                uint32_t count = 0;
                if (!descriptions.skip(4) || !descriptions.readBe32(count)) decline();
                Box entry;
                if (count > 0 && nextBox(descriptions, entry)) {
                    track.format = entry.type;
                    track.entry = entry.body;
                    track.hasEntry = true;
                }
                break;
            }
            case fourcc("stts"): track.stts = box.body; break;
            case fourcc("stsc"): track.stsc = box.body; break;
            case fourcc("stsz"): track.stsz = box.body; break;
            case fourcc("stz2"):
                track.stz2 = box.body;
                track.hasStz2 = true;
                break;
            case fourcc("stco"): track.stco = box.body; break;
            case fourcc("co64"):
                track.co64 = box.body;
                track.hasCo64 = true;
                break;
            default: break;
        }
    });
}

// QuickTime metadata (QuickTime File Format, "Metadata"): a handler of type 'mdta', a key table
// and an item list whose items are numbered by key. The ISO form puts version and flags first.
void Reader::readMeta(ByteCursor body) {
    {
        ByteCursor probe = body;
        if (probe.skip(4) && !probe.skipIf("hdlr")) body.skip(4);
    }
    bool keyedMetadata = false;
    std::vector<std::string_view> keys;  // 1-based as the items number them; [0] unused
    forEachChild(body, [&](const Box& box) {
        switch (box.type) {
            case fourcc("hdlr"): {
                ByteCursor handler = box.body;
                uint32_t type = 0;
                keyedMetadata = handler.skip(8) && handler.readBe32(type) && type == fourcc("mdta");
                break;
            }
            case fourcc("keys"): {
                if (!keyedMetadata || !keys.empty()) break;
                ByteCursor table = box.body;
                uint32_t count = 0;
                if (!table.skip(4) || !table.readBe32(count)) decline();
                keys.assign(1, std::string_view());
                for (uint32_t i = 0; i < count; ++i) {
                    uint32_t size = 0;
                    std::string_view key;
                    if (!table.readBe32(size) || size < 8 || !table.skip(4) || !table.readText(size - 8, key)) decline();
                    keys.push_back(key.substr(0, key.find('\0')));
                }
                break;
            }
            case fourcc("ilst"):
                if (keyedMetadata) readItems(box.body, keys);
                break;
            default: break;
        }
    });
}

void Reader::readItems(ByteCursor body, const std::vector<std::string_view>& keys) {
    // Well-known data types: UTF-8 text. Other types hold no date.
    constexpr uint32_t utf8 = 1;
    forEachChild(body, [&](const Box& item) {
        uint32_t index = item.type;  // the item's type is its key's number
        if (index == 0 || index >= keys.size()) return;
        std::optional<double>* date = keys[index] == "com.apple.quicktime.creationdate" ? &appleDate_
                                      : keys[index] == "creation_time"                  ? &keyDate_
                                                                                         : nullptr;
        if (!date || *date) return;
        forEachChild(item.body, [&](const Box& data) {
            ByteCursor value = data.body;
            uint32_t type = 0;
            std::string_view text;
            if (data.type != fourcc("data") || *date || !value.readBe32(type) || type != utf8 || !value.skip(4)) return;
            value.readText(value.remaining(), text);
            *date = parseInternetDate(text.substr(0, text.find('\0')), true);
        });
    });
}

std::optional<Timecode> Reader::startTimecode(const Track& track) {
    ByteCursor entry = track.entry;
    uint32_t flags = 0;
    uint8_t quanta = 0;
    if (!entry.skip(timecodeFlagsAt) || !entry.readBe32(flags) || !entry.skip(timecodeFramesAt - timecodeFlagsAt - 4) ||
        !entry.readU8(quanta) || quanta == 0)
        return std::nullopt;
    auto sample = firstShownSample(track);
    if (!sample) return std::nullopt;
    auto place = samplePlace(track, *sample);
    if (!place || place->second < 4) return std::nullopt;
    std::array<uint8_t, 4> bytes{};
    if (readAt(place->first, bytes) < bytes.size()) return std::nullopt;
    ByteCursor number(bytes);
    uint32_t frameNumber = 0;
    number.readBe32(frameNumber);
    return movieTimecode(frameNumber, quanta, (flags & 1) != 0);
}

}  // namespace

QuickTimeRead readQuickTime(const ByteSource& source, const std::string& url) {
    return Reader(source, url).run();
}

}  // namespace tallyhive
