/*
 * Reads uncompressed integer and float WAV straight from disk, without a decoding library. The
 * opening function takes a file path, has the header's chunks walked into a layout, and hands that
 * layout with the open descriptor to a reader. Decoding then fetches up to 4096 frames at a time
 * by absolute offset, splits them into one float array per channel and passes each block to the
 * sink, until the range ends or the sink returns false. A header outside the narrow accepted set
 * gives an absent result instead of a problem, which leaves the verdict to another reader. Only a
 * request for a different sample rate brings in the FFmpeg reader, opened on the same path.
 */
#include "audio/pcm_wav_sound_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "bytes/byte_cursor.h"

namespace tallyhive {
namespace {

// The limits the FFmpeg reader applies; a header beyond them is left to it, so its answer stands.
constexpr int64_t maxChannels = 64;
constexpr int64_t minSampleRate = 1000;
constexpr int64_t maxSampleRate = 768000;
// Frames, not single values: a block of 16-bit stereo is 4096 * 4 = 16384 bytes.
constexpr int64_t blockFrames = 4096;
// A 32-bit size field holding this carries no size; in RF64 and BW64 the real one stands in the
// ds64 chunk.
constexpr uint32_t sizePlaceholder = 0xFFFFFFFF;
// Chunks walked before the data chunk; a real header has a handful.
constexpr int maxChunks = 256;
constexpr uint16_t formatPcm = 1;
constexpr uint16_t formatFloat = 3;
// The real format tag is then the first two bytes of the subformat GUID further on in the chunk.
constexpr uint16_t formatExtensible = 0xFFFE;

enum class Sample { u8, s16, s24, s32, f32, f64 };

SoundProblem problem(SoundProblem::Reason reason, std::string detail = {}) { return {reason, std::move(detail)}; }

// Sole owner of a file descriptor: it can be moved but not copied, so exactly one object closes
// it.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The source is left at -1, which its destructor skips; otherwise both objects would close the
    // same descriptor.
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    // Fills `out` from `offset`; how many bytes came (fewer only at the end), absent on an error.
    std::optional<size_t> readAt(uint64_t offset, std::span<uint8_t> out) const {
        size_t done = 0;
        while (done < out.size()) {
            // Past the largest off_t the cast below would turn negative, so such an offset counts
            // as the end of the file.
            if (offset + done > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) break;
            // pread may return less than asked, hence the loop, and it leaves the descriptor's own
            // position alone, so each read depends on its offset only.
            ssize_t got = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return std::nullopt;
            if (got == 0) break;
            done += static_cast<size_t>(got);
        }
        return done;
    }

private:
    int fd_;
};

// What readLayout promises when it returns one: blockAlign is at least 1, so it can be divided by,
// and dataAt <= dataEnd <= the file size given to it.
struct Layout {
    Sample sample = Sample::s16;
    int64_t channels = 0;
    int64_t sampleRate = 0;
    int64_t blockAlign = 0;
    uint64_t dataAt = 0;
    uint64_t dataEnd = 0;  // the file's end when the data chunk's size says nothing
    std::optional<int64_t> samples;
    const char* codec = "";
};

// A short read counts as failure here, unlike in readAt, since half a header field is of no use.
bool readFully(const Fd& fd, uint64_t offset, std::span<uint8_t> out) {
    std::optional<size_t> got = fd.readAt(offset, out);
    return got && *got == out.size();
}

std::optional<Sample> sampleOf(uint16_t tag, uint16_t bits) {
    if (tag == formatPcm) {
        switch (bits) {
            case 8: return Sample::u8;
            case 16: return Sample::s16;
            case 24: return Sample::s24;
            case 32: return Sample::s32;
            default: return std::nullopt;
        }
    }
    if (tag == formatFloat) {
        if (bits == 32) return Sample::f32;
        if (bits == 64) return Sample::f64;
    }
    return std::nullopt;
}

const char* codecOf(Sample sample) {
    switch (sample) {
        case Sample::u8: return "pcm_u8";
        case Sample::s16: return "pcm_s16le";
        case Sample::s24: return "pcm_s24le";
        case Sample::s32: return "pcm_s32le";
        case Sample::f32: return "pcm_f32le";
        case Sample::f64: return "pcm_f64le";
    }
    return "";
}

// The header's word on the data, or absent for anything the FFmpeg reader should judge.
std::optional<Layout> readLayout(const Fd& fd, uint64_t fileSize) {
    std::array<uint8_t, 12> head{};
    if (!readFully(fd, 0, head)) return std::nullopt;
    ByteCursor riff{head};
    bool rf64 = false;
    if (riff.skipIf("RF64") || riff.skipIf("BW64")) rf64 = true;
    else if (!riff.skipIf("RIFF")) return std::nullopt;
    // Read only to step over it: the bounds are checked against the real file size instead.
    uint32_t riffSize = 0;
    if (!riff.readLe32(riffSize) || !riff.skipIf("WAVE")) return std::nullopt;

    Layout layout;
    bool sawFormat = false;
    // Has to be filled before the data chunk is reached, because the walk ends there.
    std::optional<uint64_t> ds64DataSize;
    uint64_t at = head.size();
    for (int chunk = 0; chunk < maxChunks; ++chunk) {
        std::array<uint8_t, 8> header{};
        if (!readFully(fd, at, header)) return std::nullopt;
        ByteCursor c{header};
        std::string_view id;
        uint32_t size = 0;
        c.readText(4, id);
        c.readLe32(size);
        const uint64_t bodyAt = at + header.size();
        if (id == "fmt ") {
            if (sawFormat || size < 16 || size > 1024) return std::nullopt;
            std::array<uint8_t, 40> body{};
            // 40 bytes hold the extensible form (16 + 2 + 22). The span is cut to the chunk's own
            // size, so with a 16-byte chunk the zeros after it are not taken for header fields.
            std::span<uint8_t> wanted = std::span(body).first(std::min<size_t>(size, body.size()));
            if (!readFully(fd, bodyAt, wanted)) return std::nullopt;
            ByteCursor f{wanted};
            uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
            uint32_t rate = 0, byteRate = 0;
            f.readLe16(tag);
            f.readLe16(channels);
            f.readLe32(rate);
            f.readLe32(byteRate);
            f.readLe16(blockAlign);
            f.readLe16(bits);
            if (tag == formatExtensible) {
                uint16_t extra = 0, validBits = 0, subformat = 0;
                uint32_t mask = 0;
                // The extension needs 22 bytes: 2 for the valid bits, 4 for the channel mask and
                // 16 for the subformat GUID.
                if (!f.readLe16(extra) || extra < 22 || !f.readLe16(validBits) || !f.readLe32(mask) ||
                    !f.readLe16(subformat))
                    return std::nullopt;
                // The rest of the subformat is the common GUID tail; anything else is not PCM.
                static constexpr std::array<uint8_t, 14> guidTail{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                                  0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
                std::span<const uint8_t> tail;
                if (!f.readBytes(guidTail.size(), tail) || !std::equal(tail.begin(), tail.end(), guidTail.begin()))
                    return std::nullopt;
                tag = subformat;
            }
            std::optional<Sample> sample = sampleOf(tag, bits);
            // Samples must be packed without padding: 24-bit stereo needs a blockAlign of 2 * 3 =
            // 6, and one of 8 (24 bits in 4-byte slots) is refused. convertAs relies on this when
            // it steps by width times channels.
            if (!sample || channels < 1 || channels > maxChannels || rate < minSampleRate || rate > maxSampleRate ||
                blockAlign != channels * (bits / 8))
                return std::nullopt;
            layout.sample = *sample;
            layout.channels = channels;
            layout.sampleRate = rate;
            layout.blockAlign = blockAlign;
            layout.codec = codecOf(*sample);
            sawFormat = true;
        } else if (id == "ds64") {
            if (!rf64 || size < 24) return std::nullopt;
            // Only the first two 64-bit fields matter, the RIFF size and then the data size; the
            // first is read to get to the second.
            std::array<uint8_t, 16> body{};
            if (!readFully(fd, bodyAt, body)) return std::nullopt;
            ByteCursor d{body};
            uint64_t riff64 = 0, data64 = 0;
            d.readLe64(riff64);
            d.readLe64(data64);
            ds64DataSize = data64;
        } else if (id == "data") {
            if (!sawFormat) return std::nullopt;
            layout.dataAt = bodyAt;
            uint64_t declared = size;
            if (rf64 && size == sizePlaceholder) {
                if (!ds64DataSize) return std::nullopt;
                declared = *ds64DataSize;
            } else if (size == sizePlaceholder || size == 0) {
                return std::nullopt;  // a size that says nothing: the FFmpeg reader's reading stands
            }
            // Compared by subtraction, since bodyAt + declared could wrap with a 64-bit size from
            // ds64; the min keeps the subtraction itself from going below zero. With a 1000-byte
            // file and data at 44, up to 956 bytes pass.
            if (declared > fileSize - std::min(fileSize, bodyAt)) return std::nullopt;
            layout.dataEnd = bodyAt + declared;
            // Rounds down, so a partial frame at the end is not counted: 10 bytes at a blockAlign
            // of 4 are 2 samples per channel.
            layout.samples = static_cast<int64_t>(declared / static_cast<uint64_t>(layout.blockAlign));
            return layout;
        }
        // Chunks start at even offsets, so a body of 5 bytes takes up 6. The sum is 64-bit and at
        // least 8 past the current chunk, so the walk always moves forward.
        const uint64_t next = bodyAt + size + (size % 2);
        if (next > fileSize) return std::nullopt;
        at = next;
    }
    return std::nullopt;
}

// The FFmpeg reader's conversions to float, each rounding the same way.
template <Sample S>
float sampleAt(const uint8_t* in) {
    if constexpr (S == Sample::u8) {
        // Unsigned, with silence at 128: 0 gives -1.0, 128 gives 0 and 255 gives 127/128.
        return static_cast<float>(static_cast<int>(in[0]) - 0x80) * (1.0f / (1 << 7));
    } else if constexpr (S == Sample::s16) {
        // Joined as unsigned and then read as signed: the bytes 00 80 make 0x8000, which is -32768
        // and scales to -1.0.
        auto v = static_cast<int16_t>(static_cast<uint16_t>(in[0] | (in[1] << 8)));
        return static_cast<float>(v) * (1.0f / (1 << 15));
    } else if constexpr (S == Sample::s24) {
        // Widened to 32 bits as the FFmpeg decoder does, then scaled as 32-bit.
        uint32_t u = (static_cast<uint32_t>(in[0]) << 8) | (static_cast<uint32_t>(in[1]) << 16) |
                     (static_cast<uint32_t>(in[2]) << 24);
        // The three bytes fill the top of the word, so their sign bit lands in bit 31: 00 00 80
        // becomes 0x80000000, which is -1.0.
        return static_cast<float>(static_cast<int32_t>(u)) * (1.0f / 2147483648.0f);
    } else if constexpr (S == Sample::s32) {
        uint32_t u = static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
                     (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
        // A float holds 24 significant bits, so low bits are rounded away; 0x7FFFFFFF comes out as
        // exactly 1.0.
        return static_cast<float>(static_cast<int32_t>(u)) * (1.0f / 2147483648.0f);
    } else if constexpr (S == Sample::f32) {
        float value;
        // Copied rather than read through a float pointer, because the input is a plain byte
        // buffer. The value is not clamped: it may lie beyond ±1 or not be finite.
        std::memcpy(&value, in, 4);
        return value;
    } else {
        double value;
        std::memcpy(&value, in, 8);
        return static_cast<float>(value);
    }
}

// Untangles interleaved frames one channel at a time; each array in `out` must already hold
// `frames` values. For 16-bit stereo the stride is 4, so channel 1 reads offsets 2, 6, 10. The
// format is a template argument, which keeps the choice out of the inner loop.
template <Sample S>
void convertAs(const uint8_t* in, size_t width, int64_t frames, int64_t channels, std::vector<std::vector<float>>& out) {
    for (int64_t c = 0; c < channels; ++c) {
        float* to = out[static_cast<size_t>(c)].data();
        const uint8_t* from = in + static_cast<size_t>(c) * width;
        const size_t stride = width * static_cast<size_t>(channels);
        for (int64_t f = 0; f < frames; ++f, from += stride) to[f] = sampleAt<S>(from);
    }
}

// Whether the bytes are all zero: digital silence, which cards are full of. A kilobyte at a time
// into four words, which keeps the loads independent, and sound stops the look at its first kilobyte.
bool allZero(const uint8_t* bytes, size_t count) {
    // Must stay a multiple of the 32 bytes the inner loops take per step, or they would read past
    // the chunk.
    constexpr size_t chunk = 1024;
    constexpr size_t word = sizeof(uint64_t);
    size_t i = 0;
    for (; i + chunk <= count; i += chunk) {
        uint64_t any[4] = {0, 0, 0, 0};
        for (size_t j = 0; j < chunk; j += 4 * word)
            for (size_t k = 0; k < 4; ++k) {
                uint64_t value;
                std::memcpy(&value, bytes + i + j + k * word, word);
                any[k] |= value;
            }
        if (any[0] | any[1] | any[2] | any[3]) return false;
    }
    // The tail of fewer than 1024 bytes, one at a time; an empty range counts as zero.
    uint8_t rest = 0;
    for (; i < count; ++i) rest |= bytes[i];
    return rest == 0;
}

// Picks the format once per block. Each width must equal the bits / 8 that readLayout checked
// blockAlign against.
void convert(Sample sample, const uint8_t* in, int64_t frames, int64_t channels, std::vector<std::vector<float>>& out) {
    switch (sample) {
        case Sample::u8: convertAs<Sample::u8>(in, 1, frames, channels, out); break;
        case Sample::s16: convertAs<Sample::s16>(in, 2, frames, channels, out); break;
        case Sample::s24: convertAs<Sample::s24>(in, 3, frames, channels, out); break;
        case Sample::s32: convertAs<Sample::s32>(in, 4, frames, channels, out); break;
        case Sample::f32: convertAs<Sample::f32>(in, 4, frames, channels, out); break;
        case Sample::f64: convertAs<Sample::f64>(in, 8, frames, channels, out); break;
    }
}

// Offers the file as a single track. No read position is kept between calls, so each decode starts
// from its own request.
class PcmWavSoundReader final : public SoundReader {
public:
    PcmWavSoundReader(std::filesystem::path file, Fd fd, Layout layout)
        : file_(std::move(file)), fd_(std::move(fd)), layout_(layout) {
        SoundTrack track;
        track.stream = 0;
        track.channels = layout.channels;
        track.sampleRate = layout.sampleRate;
        track.codec = layout.codec;
        track.samples = layout.samples;
        track.decodable = true;
        tracks_.push_back(std::move(track));
    }

    const std::vector<SoundTrack>& tracks() const override { return tracks_; }

    SoundResult decode(const SoundRequest& request, const SoundSink& sink) override {
        SoundResult result;
        if (request.track >= tracks_.size()) {
            result.problem = problem(SoundProblem::Reason::noSound, "no such track");
            return result;
        }
        // Asking for the file's own rate stays on the direct path. This comes before the check of
        // the start, so a resampling request is judged wholly by the other reader.
        if (request.sampleRate && *request.sampleRate != layout_.sampleRate) return resampled(request, sink);
        if (request.startSample < 0) {
            result.problem = problem(SoundProblem::Reason::tooLarge, "the requested rate or start is out of range");
            return result;
        }
        const auto align = static_cast<uint64_t>(layout_.blockAlign);
        const uint64_t total = (layout_.dataEnd - layout_.dataAt) / align;
        // A start beyond the end is pulled back to it; the loop then does not run and the result
        // has no samples and no problem.
        uint64_t frame = std::min(static_cast<uint64_t>(request.startSample), total);
        uint64_t end = total;
        // A negative limit counts as 0.
        if (request.maxSamples) end = std::min(end, frame + static_cast<uint64_t>(std::max<int64_t>(0, *request.maxSamples)));

        // Filled before they are read: no need to clear them first, which costs as much as a silent block.
        const size_t blockBytes = static_cast<size_t>(blockFrames) * align;
        std::unique_ptr<uint8_t[]> bytes = std::make_unique_for_overwrite<uint8_t[]>(blockBytes);
        // Left empty until a block with sound arrives, so a wholly silent stretch never allocates
        // them.
        std::vector<std::vector<float>> channels(static_cast<size_t>(layout_.channels));
        std::vector<const float*> pointers(channels.size(), nullptr);
        // Zero bytes are zero samples in every format but unsigned 8-bit, whose silence is 128.
        const bool zeroIsSilence = layout_.sample != Sample::u8;
        std::vector<float> zeros;
        std::vector<const float*> silentPointers;
        while (frame < end) {
            // The last block takes what is left: 10000 frames come as 4096, 4096 and 1808.
            const uint64_t want = std::min<uint64_t>(static_cast<uint64_t>(blockFrames), end - frame);
            std::optional<size_t> got =
                fd_.readAt(layout_.dataAt + frame * align, std::span(bytes.get(), blockBytes).first(want * align));
            if (!got) {
                // Blocks already handed to the sink stay counted in the result; the detail text is
                // given only if there were any.
                result.problem = problem(SoundProblem::Reason::damaged, result.samples > 0 ? "cut off or damaged partway" : "");
                return result;
            }
            const uint64_t frames = *got / align;
            if (frames == 0) break;  // the file shrank since it was opened
            SoundBlock block{static_cast<int64_t>(frame), static_cast<int64_t>(frames), layout_.sampleRate, {}};
            // Only the bytes just read are looked at: the rest of the buffer is uninitialized or
            // left from an earlier block.
            if (zeroIsSilence && allZero(bytes.get(), static_cast<size_t>(frames * align))) {
                if (zeros.empty()) {
                    zeros.assign(static_cast<size_t>(blockFrames), 0.0f);
                    // All channels point at the same zeros, sized for a full block so that shorter
                    // ones fit too.
                    silentPointers.assign(channels.size(), zeros.data());
                }
                block.channels = std::span<const float* const>(silentPointers.data(), silentPointers.size());
                block.silent = true;
            } else {
                // Done once. The arrays are not resized afterwards, so the pointers stay valid for
                // later blocks. Index 0 exists because readLayout refuses a file without channels.
                if (pointers[0] == nullptr)
                    for (size_t c = 0; c < channels.size(); ++c) {
                        channels[c].resize(static_cast<size_t>(blockFrames));
                        pointers[c] = channels[c].data();
                    }
                convert(layout_.sample, bytes.get(), static_cast<int64_t>(frames), layout_.channels, channels);
                // The sink sees these buffers directly and the next block overwrites them, so it
                // must copy what it wants to keep.
                block.channels = std::span<const float* const>(pointers.data(), pointers.size());
            }
            // Counted before the sink is asked, so the block on which it stops is included.
            result.samples += static_cast<int64_t>(frames);
            frame += frames;
            if (!sink(block)) {
                result.stopped = true;
                break;
            }
            // A short read means the file has ended, so no further read is tried.
            if (frames < want) break;
        }
        return result;
    }

private:
    // Resampling is the FFmpeg reader's, opened the first time it is needed.
    SoundResult resampled(const SoundRequest& request, const SoundSink& sink) {
        // Kept for later requests once opened; a failed opening leaves it empty, and the next
        // request tries again.
        if (!fallback_) {
            SoundOpening opened = openFfmpegSound(file_);
            if (!opened.reader) {
                SoundResult failed;
                failed.problem = opened.problem.value_or(problem(SoundProblem::Reason::cannotOpen));
                return failed;
            }
            fallback_ = std::move(opened.reader);
        }
        return fallback_->decode(request, sink);
    }

    std::filesystem::path file_;
    Fd fd_;
    Layout layout_;
    std::vector<SoundTrack> tracks_;
    std::unique_ptr<SoundReader> fallback_;
};

}  // namespace

std::optional<SoundOpening> openPcmWavSound(const std::filesystem::path& file) {
    int fd;
    do {
        // Without O_NONBLOCK, opening a FIFO would wait for a writer before the type check below
        // could turn it away; O_CLOEXEC keeps the descriptor out of programs started with exec.
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;
    // Owned from here on, so the early returns below close it.
    Fd owned(fd);
    struct stat info {};
    // Asked of the open descriptor, not the path, so the type and size belong to the file that
    // will be read even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::optional<Layout> layout = readLayout(owned, static_cast<uint64_t>(info.st_size));
    if (!layout) return std::nullopt;
    return SoundOpening{std::make_unique<PcmWavSoundReader>(file, std::move(owned), *layout), std::nullopt};
}

}  // namespace tallyhive
