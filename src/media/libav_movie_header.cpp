#include "media/libav_movie_header.h"

#include "ffmpeg/libav_io.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <array>
#include <cmath>
#include <cstring>

namespace tallyhive {
namespace {

constexpr int ioBufferSize = 32 * 1024;
// Only the container families the cameras write; anything else libavformat might recognise is
// refused before a demuxer for it runs.
constexpr const char* formatWhitelist = "mov,mp4,m4a,3gp,3g2,mj2,mxf";
constexpr int maxPacketsToTimecode = 64;

// Reading a header takes a few reads and seeks for every 32 KiB buffer of the file at most; a
// demuxer that keeps stepping past the end of a damaged file (MXF skipping garbage lengths does, a
// few hundred megabytes a step) is stopped by failing its I/O once it has used far more than that.
uint64_t ioBudget(uint64_t size) { return 4096 + size / 64; }

// A movie never opens a second resource: no external data references, no playlists.
int refuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// The demuxer for a container whose first bytes say plainly what it is, so that libav need not try
// every demuxer it has on them; null to let libav probe (within the whitelist).
const AVInputFormat* sniff(const ByteSource& source) {
    std::array<uint8_t, 16> head{};
    auto got = source.readAt(0, head);
    if (!got || *got < head.size()) return nullptr;
    // SMPTE ST 377-1 header partition pack at the very start (no run-in).
    static constexpr std::array<uint8_t, 14> mxfHeader{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01,
                                                       0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02};
    if (std::memcmp(head.data(), mxfHeader.data(), mxfHeader.size()) == 0) return av_find_input_format("mxf");
    // ISO base media / QuickTime: the first atom is one of the usual top-level kinds.
    static constexpr const char* atoms[] = {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot", "uuid"};
    for (const char* atom : atoms)
        if (std::memcmp(head.data() + 4, atom, 4) == 0) return av_find_input_format("mov");
    return nullptr;
}

// Owns the demuxer and its custom I/O; releases both on every path.
class Demuxer {
public:
    explicit Demuxer(const ByteSource& source) : source_(source) {
        io_.readAt = [&source](uint64_t offset, std::span<uint8_t> out) { return source.readAt(offset, out); };
        io_.size = source.size();
        io_.budget = ioBudget(io_.size);
    }
    ~Demuxer() {
        avformat_close_input(&format_);
        freeBudgetedContext(pb_);
    }
    Demuxer(const Demuxer&) = delete;
    Demuxer& operator=(const Demuxer&) = delete;

    bool open(const std::string& url) {
        pb_ = budgetedContext(io_, ioBufferSize);
        if (!pb_) return false;
        format_ = avformat_alloc_context();
        if (!format_) return false;
        format_->pb = pb_;
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
        format_->io_open = refuseOpen;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "format_whitelist", formatWhitelist, 0);
        int status = avformat_open_input(&format_, url.c_str(), sniff(source_), &options);
        av_dict_free(&options);
        return status >= 0;  // on failure libav has freed the context and cleared format_
    }

    AVFormatContext* format() const { return format_; }

private:
    const ByteSource& source_;
    BudgetedInput io_;
    AVIOContext* pb_ = nullptr;
    AVFormatContext* format_ = nullptr;
};

bool validRational(AVRational r) { return r.num > 0 && r.den > 0; }

std::optional<double> containerDuration(const AVFormatContext* format) {
    if (format->duration != AV_NOPTS_VALUE) return static_cast<double>(format->duration) / AV_TIME_BASE;
    // MXF states its length per track only: the longest track is the movie's length.
    std::optional<double> longest;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->duration == AV_NOPTS_VALUE || !validRational(stream->time_base)) continue;
        double seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        if (!longest || seconds > *longest) longest = seconds;
    }
    return longest;
}

const AVStream* firstVideo(const AVFormatContext* format) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        // Cover art is stored as a one-picture video stream; it is no video track.
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return stream;
    }
    return nullptr;
}

std::optional<double> nominalRate(const AVStream* video, bool mxf) {
    if (validRational(video->avg_frame_rate)) return av_q2d(video->avg_frame_rate);
    // An MXF track counts in its edit rate.
    if (mxf && validRational(video->time_base)) return av_q2d(av_inv_q(video->time_base));
    if (validRational(video->r_frame_rate)) return av_q2d(video->r_frame_rate);
    return std::nullopt;
}

std::vector<std::string> creationDates(const AVFormatContext* format, bool mxf) {
    // Phones write the recording's local time with its offset; the movie header's time is UTC.
    // MXF has no creation date of its own: the camera stamps the identification when it writes.
    const char* keys[] = {"com.apple.quicktime.creationdate", "creation_time", mxf ? "modification_date" : nullptr};
    std::vector<std::string> dates;
    for (const char* key : keys) {
        if (!key) continue;
        if (const AVDictionaryEntry* entry = av_dict_get(format->metadata, key, nullptr, AV_DICT_MATCH_CASE))
            dates.emplace_back(entry->value);
    }
    return dates;
}

AVStream* firstTimecodeTrack(const AVFormatContext* format) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_tag == MKTAG('t', 'm', 'c', 'd')) return stream;
    }
    return nullptr;
}

constexpr size_t timecodeSampleSize = 4;  // a big-endian frame number

// The first bytes of the timecode track's first sample; empty when there is none.
std::vector<uint8_t> firstTimecodeSample(AVFormatContext* format, AVStream* track, const ByteSource& source) {
    // The sample table already says where the first sample lies: its bytes are read there directly.
    if (const AVIndexEntry* first = avformat_index_get_entry(track, 0)) {
        std::vector<uint8_t> sample(timecodeSampleSize);
        if (first->pos < 0 || first->size < static_cast<int>(timecodeSampleSize)) return {};
        auto got = source.readAt(static_cast<uint64_t>(first->pos), sample);
        if (!got || *got < sample.size()) return {};
        return sample;
    }

    // No sample table (fragmented movies): the demuxer finds the first sample.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = format->streams[i] == track ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    AVPacket* packet = av_packet_alloc();
    if (!packet) return {};
    std::vector<uint8_t> sample;
    for (int n = 0; n < maxPacketsToTimecode && av_read_frame(format, packet) >= 0; ++n) {
        bool ours = packet->stream_index == track->index;
        if (ours && packet->size >= static_cast<int>(timecodeSampleSize))
            sample.assign(packet->data, packet->data + timecodeSampleSize);
        av_packet_unref(packet);
        if (ours) break;
    }
    av_packet_free(&packet);
    return sample;
}

}  // namespace

std::optional<LibavMovieHeader> readLibavMovieHeader(const ByteSource& source, const std::string& url) {
    quietLibav();
    Demuxer demuxer(source);
    if (!demuxer.open(url)) return std::nullopt;
    AVFormatContext* format = demuxer.format();

    LibavMovieHeader header;
    header.mxf = std::strcmp(format->iformat->name, "mxf") == 0;
    auto duration = containerDuration(format);
    if (!duration || !std::isfinite(*duration) || !(*duration > 0)) return std::nullopt;
    header.duration = *duration;
    const AVStream* video = firstVideo(format);
    if (!video) return std::nullopt;

    header.nominalRate = nominalRate(video, header.mxf);
    header.width = video->codecpar->width;
    header.height = video->codecpar->height;
    header.creationDates = creationDates(format, header.mxf);
    if (const AVDictionaryEntry* entry = av_dict_get(format->metadata, "timecode", nullptr, AV_DICT_MATCH_CASE))
        header.timecodeTag = entry->value;
    AVStream* track = header.mxf ? nullptr : firstTimecodeTrack(format);
    // Without a description there is no counter to read the sample with.
    if (track && track->codecpar->extradata && track->codecpar->extradata_size > 0) {
        const AVCodecParameters* par = track->codecpar;
        header.timecodeDescription.assign(par->extradata, par->extradata + par->extradata_size);
        header.timecodeSample = firstTimecodeSample(format, track, source);
    }
    return header;
}

}  // namespace tallyhive
