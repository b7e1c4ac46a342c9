// Every FFmpeg call of the sound decoder lives in this file, behind the FFmpeg-free sound_reader.h. It
// is built into the FFmpeg module; the programs reach openSound through the module's table.
#include "audio/sound_reader.h"
#include "ffmpeg/libav_io.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace tallyhive {
namespace {

constexpr int ioBufferSize = 64 * 1024;
// Sound files and the movie containers cameras write; any other format libavformat knows is refused
// before its demuxer runs.
constexpr const char* formatWhitelist = "wav,w64,mov,mp4,m4a,3gp,3g2,mj2,mxf";
// Beyond these a header is damaged or hostile rather than a real recording.
constexpr int64_t maxChannels = 64;
constexpr int64_t minSampleRate = 1000;
constexpr int64_t maxSampleRate = 768000;
constexpr int64_t blockFrames = 4096;
// Packets in a row that give no sound before a stream counts as damaged beyond use.
constexpr int maxFruitlessPackets = 2048;

SoundProblem problem(SoundProblem::Reason reason, std::string detail = {}) { return {reason, std::move(detail)}; }

// Looked up once: finding a demuxer or a decoder walks libavformat's or libavcodec's whole list, which
// bench_media showed as a tenth of a short file's cost.
const AVInputFormat* wavDemuxer() {
    static const AVInputFormat* const wav = av_find_input_format("wav");
    return wav;
}

// A layout swresample accepts for `channels` channels kept as they are, never mixed.
AVChannelLayout plainLayout(const AVChannelLayout& given) {
    AVChannelLayout layout{};
    if (given.order == AV_CHANNEL_ORDER_NATIVE) av_channel_layout_copy(&layout, &given);
    else av_channel_layout_default(&layout, given.nb_channels);
    return layout;
}

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// One decode of one track: frames in, float blocks out, counted and cut to the request.
class Decode {
public:
    Decode(const SoundRequest& request, int64_t outRate, const SoundSink& sink)
        : request_(request), outRate_(outRate), sink_(sink) {}

    // False when the sound changed shape midway or the converter refused it; `problem_` says why.
    bool take(const AVFrame& frame, AVRational timeBase, int64_t streamStart);
    // Converts what the resampler still holds.
    void finish() {
        if (swr_ && !done()) convert(nullptr, 0);
    }
    bool done() const { return result_.stopped || limitReached(); }

    SoundResult result_;
    std::optional<SoundProblem> problem_;

private:
    bool limitReached() const { return request_.maxSamples && result_.samples >= *request_.maxSamples; }
    bool setUp(const AVFrame& frame);
    void convert(const uint8_t** input, int count);
    void deliver(int64_t count);

    const SoundRequest& request_;
    int64_t outRate_;
    const SoundSink& sink_;
    std::unique_ptr<SwrContext, SwrFree> swr_;
    int inFormat_ = -1;
    int inRate_ = 0;
    int inChannels_ = 0;
    int64_t skip_ = 0;  // output samples still to drop before the requested start
    std::vector<std::vector<float>> buffers_;
    std::vector<float*> outPointers_;
    std::vector<const float*> blockPointers_;
};

bool Decode::setUp(const AVFrame& frame) {
    inFormat_ = frame.format;
    inRate_ = frame.sample_rate;
    inChannels_ = frame.ch_layout.nb_channels;
    if (inChannels_ < 1 || inChannels_ > maxChannels || inRate_ < minSampleRate || inRate_ > maxSampleRate) {
        problem_ = problem(SoundProblem::Reason::tooLarge, "channels or rate out of range");
        return false;
    }
    AVChannelLayout layout = plainLayout(frame.ch_layout);
    SwrContext* swr = nullptr;
    int status = swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLTP, static_cast<int>(outRate_), &layout,
                                     static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    swr_.reset(swr);
    if (status < 0 || swr_init(swr) < 0) {
        problem_ = problem(SoundProblem::Reason::undecodable, "the sample format cannot be converted");
        return false;
    }
    buffers_.assign(static_cast<size_t>(inChannels_), {});
    outPointers_.assign(static_cast<size_t>(inChannels_), nullptr);
    blockPointers_.assign(static_cast<size_t>(inChannels_), nullptr);
    return true;
}

bool Decode::take(const AVFrame& frame, AVRational timeBase, int64_t streamStart) {
    if (done()) return true;
    if (!swr_) {
        if (!setUp(frame)) return false;
        // Where the first frame lies says how much to drop before the requested start; a decode
        // from the beginning counts its first sample as 0 whatever the container stamps on it.
        if (request_.startSample > 0) {
            int64_t firstIn = 0;
            if (frame.best_effort_timestamp != AV_NOPTS_VALUE)
                firstIn = av_rescale_q(frame.best_effort_timestamp - streamStart, timeBase, AVRational{1, inRate_});
            int64_t ahead = std::max<int64_t>(0, request_.startSample - firstIn);
            skip_ = av_rescale(ahead, outRate_, inRate_);
        }
    } else if (frame.format != inFormat_ || frame.sample_rate != inRate_ || frame.ch_layout.nb_channels != inChannels_) {
        problem_ = problem(SoundProblem::Reason::damaged, "the sound changes format midway");
        return false;
    }
    convert(const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    return true;
}

void Decode::convert(const uint8_t** input, int count) {
    for (;;) {
        int room = swr_get_out_samples(swr_.get(), count);
        if (room <= 0) return;
        for (size_t c = 0; c < buffers_.size(); ++c) {
            if (buffers_[c].size() < static_cast<size_t>(room)) buffers_[c].resize(static_cast<size_t>(room));
            outPointers_[c] = buffers_[c].data();
        }
        int got = swr_convert(swr_.get(), reinterpret_cast<uint8_t**>(outPointers_.data()), room, input, count);
        if (got <= 0) return;
        deliver(got);
        if (done() || input) return;  // a flush loops until the resampler is empty
    }
}

void Decode::deliver(int64_t count) {
    int64_t offset = std::min(skip_, count);
    skip_ -= offset;
    while (offset < count && !done()) {
        int64_t frames = std::min(blockFrames, count - offset);
        if (request_.maxSamples) frames = std::min(frames, *request_.maxSamples - result_.samples);
        for (size_t c = 0; c < buffers_.size(); ++c) blockPointers_[c] = buffers_[c].data() + offset;
        SoundBlock block{request_.startSample == 0 ? result_.samples
                                                   : av_rescale(request_.startSample, outRate_, inRate_) + result_.samples,
                         frames, outRate_, std::span<const float* const>(blockPointers_.data(), blockPointers_.size())};
        result_.samples += frames;
        offset += frames;
        if (!sink_(block)) result_.stopped = true;
    }
}

class LibavSoundReader final : public SoundReader {
public:
    LibavSoundReader(int fd, uint64_t size) : fd_(fd) {
        io_.size = size;
        io_.readAt = [fd](uint64_t offset, std::span<uint8_t> out) -> std::optional<size_t> {
            ssize_t got;
            do got = ::pread(fd, out.data(), out.size(), static_cast<off_t>(offset));
            while (got < 0 && errno == EINTR);
            if (got < 0) return std::nullopt;
            return static_cast<size_t>(got);
        };
    }
    ~LibavSoundReader() override {
        if (format_) avformat_close_input(&format_);
        freeBudgetedContext(avio_);
        if (fd_ >= 0) ::close(fd_);
    }
    LibavSoundReader(const LibavSoundReader&) = delete;
    LibavSoundReader& operator=(const LibavSoundReader&) = delete;

    std::optional<SoundProblem> open();
    const std::vector<SoundTrack>& tracks() const override { return tracks_; }
    SoundResult decode(const SoundRequest& request, const SoundSink& sink) override;

private:
    void resetBudget() { io_.budget = 4096 + 2 * (io_.size / 512); }

    int fd_;
    BudgetedInput io_;
    AVIOContext* avio_ = nullptr;
    AVFormatContext* format_ = nullptr;
    std::vector<SoundTrack> tracks_;
    std::vector<const AVCodec*> decoders_;  // beside tracks_
};

std::optional<SoundProblem> LibavSoundReader::open() {
    resetBudget();
    avio_ = budgetedContext(io_, ioBufferSize);
    if (!avio_) return problem(SoundProblem::Reason::tooLarge, "out of memory");
    format_ = avformat_alloc_context();
    if (!format_) return problem(SoundProblem::Reason::tooLarge, "out of memory");
    format_->pb = avio_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    format_->format_whitelist = av_strdup(formatWhitelist);
    // A 16-bit WAV might hide compressed sound, so libavformat would gather its first megabyte and
    // try every codec's probe on it, a third of a second a file; the header's word is taken instead.
    format_->max_probe_packets = 1;
    // A RIFF, RF64 or BW64 header is a WAV file: naming the demuxer saves probing every format.
    const AVInputFormat* known = nullptr;
    char magic[4] = {};
    if (::pread(fd_, magic, sizeof magic, 0) == static_cast<ssize_t>(sizeof magic) &&
        (std::memcmp(magic, "RIFF", 4) == 0 || std::memcmp(magic, "RF64", 4) == 0 || std::memcmp(magic, "BW64", 4) == 0))
        known = wavDemuxer();
    // The WAV demuxer's packets are 4 KiB unless told otherwise; each packet costs a few microseconds
    // of its own, which bench_audio and bench_media showed as most of a short file's decode.
    AVDictionary* options = nullptr;
    if (known) av_dict_set(&options, "max_size", "65536", 0);
    const int opened = avformat_open_input(&format_, nullptr, known, &options);
    av_dict_free(&options);
    if (opened < 0) {
        format_ = nullptr;  // freed by libavformat on failure
        return problem(SoundProblem::Reason::notMedia);
    }
    // MXF and some QuickTime files state a track's rate or channels only in its packets.
    bool incomplete = false;
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        const AVCodecParameters* p = format_->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_AUDIO && (p->sample_rate <= 0 || p->ch_layout.nb_channels <= 0))
            incomplete = true;
    }
    if (incomplete && avformat_find_stream_info(format_, nullptr) < 0)
        return problem(SoundProblem::Reason::damaged, "the sound tracks cannot be read");

    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        const AVStream* stream = format_->streams[i];
        const AVCodecParameters* p = stream->codecpar;
        if (p->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        SoundTrack track;
        track.stream = i;
        track.channels = p->ch_layout.nb_channels;
        track.sampleRate = p->sample_rate;
        track.codec = p->codec_id == AV_CODEC_ID_NONE ? "an unknown codec" : avcodec_get_name(p->codec_id);
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0 && p->sample_rate > 0)
            track.samples = av_rescale_q(stream->duration, stream->time_base, AVRational{1, p->sample_rate});
        const AVCodec* decoder = avcodec_find_decoder(p->codec_id);
        track.decodable = decoder != nullptr;
        tracks_.push_back(std::move(track));
        decoders_.push_back(decoder);
    }
    if (tracks_.empty()) return problem(SoundProblem::Reason::noSound);
    return std::nullopt;
}

SoundResult LibavSoundReader::decode(const SoundRequest& request, const SoundSink& sink) {
    SoundResult failed;
    if (request.track >= tracks_.size()) {
        failed.problem = problem(SoundProblem::Reason::noSound, "no such track");
        return failed;
    }
    const SoundTrack& track = tracks_[request.track];
    if (!track.decodable) {
        failed.problem = problem(SoundProblem::Reason::undecodable, track.codec);
        return failed;
    }
    if (track.channels < 1 || track.channels > maxChannels || track.sampleRate < minSampleRate ||
        track.sampleRate > maxSampleRate) {
        failed.problem = problem(SoundProblem::Reason::tooLarge, "channels or rate out of range");
        return failed;
    }
    const int64_t outRate = request.sampleRate.value_or(track.sampleRate);
    if (outRate < minSampleRate || outRate > maxSampleRate || request.startSample < 0) {
        failed.problem = problem(SoundProblem::Reason::tooLarge, "the requested rate or start is out of range");
        return failed;
    }

    AVStream* stream = format_->streams[track.stream];
    const AVCodec* codec = decoders_[request.track];
    std::unique_ptr<AVCodecContext, CodecContextFree> context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) {
        failed.problem = problem(SoundProblem::Reason::undecodable, track.codec);
        return failed;
    }
    context->pkt_timebase = stream->time_base;
    context->thread_count = 1;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        failed.problem = problem(SoundProblem::Reason::undecodable, track.codec);
        return failed;
    }
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        format_->streams[i]->discard = static_cast<int>(i) == track.stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    resetBudget();
    const int64_t streamStart = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    int64_t target = streamStart;
    if (request.startSample > 0)
        target += av_rescale_q(request.startSample, AVRational{1, static_cast<int>(track.sampleRate)}, stream->time_base);
    // A file that cannot seek is read from wherever the last decode left off only when a start was
    // asked for; from the beginning it is rewound by hand.
    if (av_seek_frame(format_, static_cast<int>(track.stream), target, AVSEEK_FLAG_BACKWARD) < 0 && request.startSample == 0) {
        avio_seek(avio_, 0, SEEK_SET);
        avformat_flush(format_);
    }

    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!packet || !frame) {
        failed.problem = problem(SoundProblem::Reason::tooLarge, "out of memory");
        return failed;
    }
    Decode run(request, outRate, sink);
    int fruitless = 0;
    bool decodeErrors = false;
    bool ended = false;
    auto drain = [&]() -> bool {
        for (;;) {
            int got = avcodec_receive_frame(context.get(), frame.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            if (got < 0) {
                decodeErrors = true;
                return true;
            }
            fruitless = 0;
            bool fine = run.take(*frame, stream->time_base, streamStart);
            av_frame_unref(frame.get());
            if (!fine) return false;
            if (run.done()) return true;
        }
    };

    while (!run.done()) {
        int read = av_read_frame(format_, packet.get());
        if (read < 0) {
            if (read != AVERROR_EOF && !avio_feof(avio_)) decodeErrors = true;
            ended = true;
            break;
        }
        if (packet->stream_index != track.stream) {
            av_packet_unref(packet.get());
            continue;
        }
        int sent = avcodec_send_packet(context.get(), packet.get());
        av_packet_unref(packet.get());
        if (sent < 0 && sent != AVERROR(EAGAIN)) decodeErrors = true;
        if (++fruitless > maxFruitlessPackets) {
            run.problem_ = problem(SoundProblem::Reason::damaged, "no sound decodes from its packets");
            break;
        }
        if (!drain()) break;
    }
    if (ended && !run.problem_) {
        avcodec_send_packet(context.get(), nullptr);
        if (drain()) run.finish();
    }

    SoundResult result = run.result_;
    result.problem = run.problem_;
    if (!result.problem && decodeErrors && !result.stopped &&
        !(request.maxSamples && result.samples >= *request.maxSamples))
        result.problem = problem(SoundProblem::Reason::damaged, result.samples > 0 ? "cut off or damaged partway" : "");
    return result;
}

}  // namespace

SoundOpening openSound(const std::filesystem::path& file) {
    quietLibav();
    int fd;
    do {
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return {nullptr, problem(SoundProblem::Reason::cannotOpen, std::strerror(errno))};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {nullptr, problem(SoundProblem::Reason::cannotOpen, "not a regular file")};
    }
    auto reader = std::make_unique<LibavSoundReader>(fd, static_cast<uint64_t>(info.st_size));
    if (auto trouble = reader->open()) return {nullptr, std::move(trouble)};
    return {std::move(reader), std::nullopt};
}

}  // namespace tallyhive
