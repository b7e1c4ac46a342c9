/*
 * Turns the header libavformat reads from a movie into a clip record. The rate is settled first,
 * because both the frame count and the MXF timecode depend on it. MXF files then part from the
 * others twice: their display size replaces the header's, and their timecode comes from text
 * instead of a sample.
 */
#include "media/libav_movie_reader.h"

#include "bytes/byte_cursor.h"
#include "media/internet_date.h"
#include "media/libav_movie_header.h"
#include "media/media_reader.h"
#include "media/movie_timecode.h"
#include "media/mxf_picture_size.h"
#include "time/rounding.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace tallyhive {
namespace {

// QuickTime timecode: the sample description holds flags (bytes 4-7, bit 0 drop frame) and the
// frames per second of the counter (byte 16); the first sample is a big-endian frame number.
std::optional<Timecode> quickTimeTimecode(std::span<const uint8_t> description,
                                          std::span<const uint8_t> sample) {
    ByteCursor in(description);
    uint32_t flags = 0;
    uint8_t quanta = 0;
    if (!in.skip(4) || !in.readBe32(flags) || !in.skip(8) || !in.readU8(quanta) || quanta == 0)
        return std::nullopt;
    ByteCursor bytes(sample);
    uint32_t frameNumber = 0;
    // A sample shorter than four bytes holds no frame number, so the clip gets no start timecode.
    if (!bytes.readBe32(frameNumber)) return std::nullopt;
    return movieTimecode(frameNumber, quanta, (flags & 1) != 0);
}

// MXF: libavformat gives the material package's start timecode as text, counted at the track's
// rounded edit rate.
std::optional<Timecode> mxfTimecode(const std::optional<std::string>& text, const FrameRate& rate) {
    if (!text) return std::nullopt;
    auto tc = Timecode::parse(*text);
    // Counters above 30 are counted in pairs, as in movieTimecode: frame 48 of a 50 fps second
    // becomes 24.
    if (tc && rate.timebase > 30) tc->frames /= 2;
    return tc;
}

std::optional<double> creationDate(const std::vector<std::string>& dates) {
    // The first date that parses wins, so the order of the list is its priority.
    for (const std::string& date : dates)
        if (auto seconds = parseInternetDate(date, true)) return seconds;
    return std::nullopt;
}

}  // namespace

std::optional<ClipFile> readMovieWithLibav(const ByteSource& source, const std::string& url) {
    std::optional<LibavMovieHeader> header = readLibavMovieHeader(source, url);
    if (!header) return std::nullopt;

    // A header without a rate counts as 25 fps. At that rate 10.5 s is 262.5 frames, recorded as
    // 263.
    FrameRate rate = MediaReader::nearestRate(header->nominalRate.value_or(25.0));
    ClipFile clip;
    clip.url = url;
    clip.fileSize = static_cast<int64_t>(std::min<uint64_t>(source.size(), INT64_MAX));
    clip.duration = header->duration;
    clip.frames = roundHalfAway(header->duration * rate.fps());
    clip.rate = rate;

    if (header->width > 0) {
        clip.width = header->width;
        clip.height = header->height;
    }
    if (header->mxf) {
        // Width and height are replaced together; without a usable display width the header's size
        // stays.
        if (auto display = mxfDisplaySize(source); display && display->width > 0) {
            clip.width = display->width;
            clip.height = display->height;
        }
    }

    clip.created = creationDate(header->creationDates);
    clip.startTC = header->mxf ? mxfTimecode(header->timecodeTag, rate)
                               : quickTimeTimecode(header->timecodeDescription, header->timecodeSample);
    return clip;
}

}  // namespace tallyhive
