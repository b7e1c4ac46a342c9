/*
 * Writes a PCM WAV file whose header and optional opening stretch of sound or LTC are real bytes,
 * while the remaining silence comes from extending the file. writeWav checks the spec, builds the
 * chunks in memory, writes them to a temporary file, resizes that to its full length and renames
 * it into place. soundBytes and ltcSamples both start at sample 0 of the data chunk, which is why
 * a spec may carry one or the other but not both.
 */
#include "cli/demo/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <string>

#include "os/atomic_write.h"

#include <ltc.h>

namespace tallyhive {
namespace {

// Low byte first, as RIFF stores numbers; bits above the sixteenth are dropped.
void le16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void le32(std::string& out, uint32_t v) {
    le16(out, v & 0xFFFF);
    le16(out, v >> 16);
}

// The samples of the spec's sound, little-endian PCM, every channel alike.
std::string soundBytes(const WavSpec& spec, uint64_t samples) {
    // Clamping to the file's length, then to its sample count, keeps the sound from running past
    // the data chunk.
    const auto count = std::min<uint64_t>(samples, static_cast<uint64_t>(std::llround(
                                                       std::clamp(spec.soundSeconds, 0.0, spec.seconds) * spec.sampleRate)));
    const unsigned bytes = spec.bitsPerSample / 8u;
    // The largest positive sample, 8388607 at 24 bits. Scaling by it keeps a level of 1.0 from
    // wrapping to a negative value.
    const double full = std::ldexp(1.0, static_cast<int>(spec.bitsPerSample) - 1) - 1;
    std::string out;
    out.reserve(count * spec.channels * bytes);
    for (uint64_t i = 0; i < count; ++i) {
        const double level = std::clamp(spec.sound(static_cast<double>(i) / spec.sampleRate), -1.0, 1.0);
        // Going through a signed integer keeps the two's complement bits of negative levels: -1.0
        // at 16 bits is -32767, stored as the bytes 01 80.
        const auto value = static_cast<uint32_t>(static_cast<int32_t>(std::lround(level * full)));
        for (unsigned c = 0; c < spec.channels; ++c)
            for (unsigned b = 0; b < bytes; ++b) out += static_cast<char>((value >> (8 * b)) & 0xFF);
    }
    return out;
}

// The samples of every channel for the LTC's stretch, interleaved, silence beside the LTC channel.
std::string ltcSamples(const WavSpec& spec, uint64_t samples) {
    // The caller must have checked that ltc is set and that its channel exists, since both are
    // used here unchecked.
    const WavLtc& ltc = *spec.ltc;
    const uint32_t bytes = spec.bitsPerSample / 8u;
    const auto count = std::min<uint64_t>(samples, static_cast<uint64_t>(std::llround(ltc.seconds * spec.sampleRate)));
    // Zero bytes are silence in signed PCM, so the loop below has to fill in just the LTC channel.
    std::string out(count * spec.channels * bytes, '\0');
    const int64_t base = ltc.rate.tcBase();
    const double fps = ltc.rate.tcFps();
    const LTC_TV_STANDARD standard = base == 25 ? LTC_TV_625_50 : base == 24 ? LTC_TV_FILM_24 : LTC_TV_525_60;
    LTCEncoder* encoder = ltc_encoder_create(spec.sampleRate, fps, standard, 0);
    if (!encoder) return out;
    ltc_encoder_set_volume(encoder, -18.0);
    SMPTETimecode start{};
    start.hours = static_cast<unsigned char>(ltc.start.hours);
    start.mins = static_cast<unsigned char>(ltc.start.minutes);
    start.secs = static_cast<unsigned char>(ltc.start.seconds);
    start.frame = static_cast<unsigned char>(ltc.start.frames);
    ltc_encoder_set_timecode(encoder, &start);
    uint64_t at = 0;
    // The encoder produces whole timecode frames, 1920 samples each at 48000 Hz and 25 fps. The
    // inner loop also tests the count, so a last frame that does not fit is cut off.
    while (at < count) {
        ltc_encoder_encode_frame(encoder);
        ltcsnd_sample_t* buffer = nullptr;
        // The pointer leads into the encoder's own buffer, and the flush argument resets its write
        // position, so the samples are copied out before the next frame is encoded.
        int size = ltc_encoder_get_bufferptr(encoder, &buffer, 1);
        for (int i = 0; i < size && at < count; ++i, ++at) {
            // 8-bit unsigned around 128 to signed PCM of the file's width, little-endian.
            const auto value = static_cast<int64_t>(buffer[i]) - 128;
            // Widening multiplies by a power of two: at 24 bits an encoder value of 156 becomes
            // 28, then 28 * 65536 = 0x1C0000.
            const uint64_t scaled = static_cast<uint64_t>(value * (int64_t{1} << (spec.bitsPerSample - 8)));
            // Interleaved position: sample 10 of channel 1 in a 24-bit stereo file starts at byte
            // (10 * 2 + 1) * 3 = 63.
            const size_t where = static_cast<size_t>((at * spec.channels + ltc.channel) * bytes);
            for (uint32_t b = 0; b < bytes; ++b) out[where + b] = static_cast<char>((scaled >> (8 * b)) & 0xFF);
        }
        ltc_encoder_inc_timecode(encoder);
    }
    ltc_encoder_free(encoder);
    return out;
}

}  // namespace

std::error_code writeWav(const std::filesystem::path& file, const WavSpec& spec) {
    const uint32_t blockAlign = spec.channels * (spec.bitsPerSample / 8u);
    // The size is tested in floating point before anything is narrowed to 32 bits. The limit of
    // 4.0e9 lies below 2^32 by enough to leave room for the header chunks, so both size fields
    // fit. Finite lengths are also needed before llround is called.
    if (spec.channels == 0 || spec.sampleRate == 0 || spec.bitsPerSample == 0 || spec.bitsPerSample % 8 != 0 ||
        !std::isfinite(spec.seconds) || spec.seconds < 0 || spec.seconds * spec.sampleRate * blockAlign > 4.0e9 ||
        (spec.ltc && (spec.sound || spec.ltc->channel >= spec.channels || !std::isfinite(spec.ltc->seconds) ||
                      spec.ltc->seconds < 0)))
        return std::make_error_code(std::errc::invalid_argument);
    const uint64_t samples = static_cast<uint64_t>(std::llround(spec.seconds * spec.sampleRate));
    const uint32_t dataSize = static_cast<uint32_t>(samples * blockAlign);

    std::string body = "WAVE";
    body += "fmt ";
    le32(body, 16);
    le16(body, 1);  // PCM
    le16(body, spec.channels);
    le32(body, spec.sampleRate);
    le32(body, spec.sampleRate * blockAlign);
    le16(body, blockAlign);
    le16(body, spec.bitsPerSample);
    if (spec.timeReference) {
        std::string bext(602, '\0');  // version 1 layout, without coding history
        const std::string originator = "Tallyhive demo";
        bext.replace(256, originator.size(), originator);
        std::string low, high;
        // The 64-bit count is stored as two 32-bit halves, low half first. 13 hours at 96000 Hz is
        // 4492800000 samples: low 197832704, high 1.
        le32(low, static_cast<uint32_t>(*spec.timeReference & 0xFFFFFFFF));
        le32(high, static_cast<uint32_t>(*spec.timeReference >> 32));
        bext.replace(338, 4, low);
        bext.replace(342, 4, high);
        bext[346] = 1;
        body += "bext";
        le32(body, static_cast<uint32_t>(bext.size()));
        body += bext;
    }
    body += "data";
    le32(body, dataSize);

    std::string header = "RIFF";
    // The RIFF size counts what follows the size field, plus a pad byte when the data is odd in
    // length. Ten seconds of 24-bit stereo at 48000 Hz without "bext" give 36 + 2880000 = 2880036.
    le32(header, static_cast<uint32_t>(body.size() + dataSize + (dataSize & 1)));
    header += body;
    // Taken before the LTC is appended, because dataSize already counts those samples and the
    // final length would otherwise include them twice.
    const size_t headerSize = header.size();
    if (spec.ltc) header += ltcSamples(spec, samples);

    // Written here rather than staged by the os helpers: the silent samples are a hole the file
    // system fills with silence, not bytes held in memory.
    const std::filesystem::path temp = temporaryNameBeside(file);
    std::error_code error;
    {
        // Cleared so that a leftover value from an earlier call is not reported as the reason the
        // file could not be opened.
        errno = 0;
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return errno ? std::error_code(errno, std::generic_category()) : std::make_error_code(std::errc::io_error);
        out.write(header.data(), static_cast<std::streamsize>(header.size()));
        if (spec.sound) out << soundBytes(spec, samples);
        // Closing flushes the buffered bytes, so a failure at that point still shows in the stream
        // state tested next.
        out.close();
        if (!out) error = std::make_error_code(std::errc::io_error);
    }
    // Extends the file over the samples not written, and over the pad byte. It comes before the
    // rename so that the target name does not appear on a file of the wrong length.
    if (!error) std::filesystem::resize_file(temp, headerSize + dataSize + (dataSize & 1), error);
    if (!error) std::filesystem::rename(temp, file, error);
    if (error) {
        // A separate code, so that the cleanup does not overwrite the error being returned.
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
    }
    return error;
}

}  // namespace tallyhive
