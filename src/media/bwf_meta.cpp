#include "media/bwf_meta.h"

#include "bytes/byte_cursor.h"
#include "media/bext_description.h"
#include "media/ixml_meta.h"
#include "media/read_only_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tallyhive::BWFMeta {
namespace {

constexpr uint32_t rf64Placeholder = 0xFFFFFFFF;
constexpr size_t fmtBytes = 16;
constexpr size_t ds64Bytes = 16;
// Description 256, originator 32, originator reference 32, date 10, time 8, then the time reference.
constexpr size_t bextTimeReference = 338;
constexpr size_t bextBytes = bextTimeReference + 8;
constexpr size_t bextDescription = 256;

// The file's first 2 KiB, read once: the header chunks of most recordings lie in it, so the walk
// costs one read instead of one per chunk. Reads beyond it go to the file; the answers are the same.
class HeadedFile {
public:
    explicit HeadedFile(const ReadOnlyFile& file) : file_(file) {
        auto got = file.readAt(0, std::span(head_).first(static_cast<size_t>(std::min<uint64_t>(file.size(), head_.size()))));
        if (got) {
            size_ = *got;
            ended_ = *got < head_.size();
        }
    }

    // As ReadOnlyFile::readAt.
    std::optional<size_t> readAt(uint64_t offset, std::span<uint8_t> out) const {
        if (offset < size_ && size_ - offset >= out.size()) {
            std::memcpy(out.data(), head_.data() + offset, out.size());
            return out.size();
        }
        if (ended_) {  // the file ended inside the first read
            size_t n = offset < size_ ? size_ - static_cast<size_t>(offset) : 0;
            std::memcpy(out.data(), head_.data() + (offset < size_ ? offset : 0), n);
            return n;
        }
        return file_.readAt(offset, out);
    }
    uint64_t size() const { return file_.size(); }

private:
    const ReadOnlyFile& file_;
    std::array<uint8_t, 2048> head_;  // only the first size_ bytes are ever looked at
    size_t size_ = 0;
    bool ended_ = false;  // set only when the first read succeeded and came back short
};

// Reads min(size, want) bytes of a chunk body; how many came, 0 on a read error.
size_t readBody(const HeadedFile& file, uint64_t bodyAt, uint64_t size, std::span<uint8_t> out) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(size, out.size()));
    auto got = file.readAt(bodyAt, out.first(want));
    return got ? *got : 0;
}

}  // namespace

std::optional<ClipFile> read(const std::filesystem::path& path) {
    auto file = ReadOnlyFile::open(path);
    if (!file) return std::nullopt;
    return read(*file, path.string());
}

std::optional<ClipFile> read(const ReadOnlyFile& opened, const std::string& url) {
    HeadedFile headed(opened);
    const HeadedFile* file = &headed;

    std::array<uint8_t, 12> header{};
    auto got = file->readAt(0, header);
    if (!got) return std::nullopt;
    ByteCursor form{std::span(header).first(*got)};
    std::string_view formId, formType;
    if (!form.readText(4, formId) || !form.skip(4) || !form.readText(4, formType)) return std::nullopt;
    if ((formId != "RIFF" && formId != "RF64" && formId != "BW64") || formType != "WAVE") return std::nullopt;

    uint64_t channels = 0, sampleRate = 0, blockAlign = 0;
    uint64_t dataSize = 0, ds64DataSize = 0, timeReference = 0;
    bool sawData = false, sawDs64 = false, sawBext = false, sawIxml = false;
    std::string description;
    std::string ixml;

    std::array<uint8_t, bextBytes> body{};
    uint64_t position = 12;
    for (;;) {
        std::array<uint8_t, 8> chunk{};
        got = file->readAt(position, chunk);
        if (!got) break;
        ByteCursor chunkHeader{std::span(chunk).first(*got)};
        std::string_view id;
        uint32_t statedSize = 0;
        if (!chunkHeader.readText(4, id) || !chunkHeader.readLe32(statedSize)) break;
        uint64_t size = statedSize;
        uint64_t bodyAt = position + 8;  // position stays below 2^63, so this cannot wrap

        // Once the sound is known, only the recorder's iXML is looked for: it often follows the audio.
        const bool known = sawData && sawBext && sampleRate != 0;
        if (id == "iXML") {
            // The first one counts; one larger than any recorder writes is not read into memory.
            if (!sawIxml && size <= IXmlMeta::mostBytes) {
                ixml.resize(static_cast<size_t>(size));
                const size_t read = readBody(*file, bodyAt, size,
                                             std::span(reinterpret_cast<uint8_t*>(ixml.data()), ixml.size()));
                if (read == ixml.size()) sawIxml = true;
                else ixml.clear();
            }
        } else if (known) {
            // Nothing more of the sound is read: a later format chunk does not change it.
        } else if (id == "fmt ") {
            ByteCursor fmt{std::span(body).first(readBody(*file, bodyAt, size, std::span(body).first(fmtBytes)))};
            uint16_t channels16 = 0, blockAlign16 = 0;
            uint32_t rate = 0;
            // Format tag 2, channels 2, sample rate 4, byte rate 4, block align 2.
            if (fmt.remaining() < fmtBytes || !fmt.skip(2) || !fmt.readLe16(channels16) || !fmt.readLe32(rate) ||
                !fmt.skip(4) || !fmt.readLe16(blockAlign16))
                return std::nullopt;
            channels = channels16;
            sampleRate = rate;
            blockAlign = blockAlign16;
        } else if (id == "ds64") {
            // RIFF size 8, then the data size 8.
            ByteCursor ds64{std::span(body).first(readBody(*file, bodyAt, size, std::span(body).first(ds64Bytes)))};
            if (ds64.remaining() >= ds64Bytes && ds64.skip(8) && ds64.readLe64(ds64DataSize)) sawDs64 = true;
        } else if (id == "bext") {
            ByteCursor bext{std::span(body).first(readBody(*file, bodyAt, size, body))};
            std::string_view text;
            if (bext.remaining() >= bextBytes && bext.readText(bextDescription, text) &&
                bext.skip(bextTimeReference - bextDescription) && bext.readLe64(timeReference)) {
                sawBext = true;
                description.assign(text.substr(0, text.find('\0')));
            }
        } else if (id == "data") {
            sawData = true;
            dataSize = size;
            if (sawDs64 && size == rf64Placeholder) size = dataSize = ds64DataSize;
        }

        if (sawData && sawBext && sampleRate != 0 && sawIxml) break;

        // A size that would carry the walk past the 63-bit file range ends it: no file is that long,
        // and the position must never wrap around to an earlier chunk.
        constexpr uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
        uint64_t pad = size % 2;
        if (size > limit - bodyAt || pad > limit - bodyAt - size) break;
        uint64_t next = bodyAt + size + pad;
        // No room for another chunk header: the read there would come back short.
        if (next > file->size() || file->size() - next < 8) break;
        position = next;
    }

    if (!sawData || sampleRate < 1 || blockAlign < 1) return std::nullopt;

    ClipFile clip;
    clip.url = url;
    clip.duration = static_cast<double>(dataSize) / static_cast<double>(blockAlign) / static_cast<double>(sampleRate);
    clip.frames = 0;
    clip.audioOnly = true;
    clip.audioChannels = std::max<int64_t>(static_cast<int64_t>(channels), 1);
    clip.sampleRate = static_cast<int64_t>(sampleRate);
    // iXML first, the description where it says nothing (ixml.info's usage guidelines).
    RecorderMeta fromDescription = BextDescription::read(description);
    std::optional<RecorderMeta> fromIxml = sawIxml ? IXmlMeta::read(ixml) : std::nullopt;
    clip.recorder = fromIxml ? fromIxml->orElse(fromDescription) : fromDescription;
    // A file without bext may carry its time stamp in the iXML speed block alone.
    if (!sawBext && clip.recorder.timestamp) timeReference = *clip.recorder.timestamp;
    // The stamp counts samples at the recorder's time stamp rate where it names one: a file written at
    // 48048 Hz for a pulled-down picture still counts its time of day at 48000.
    const uint64_t countedAt = clip.recorder.timestampRate > 0 ? static_cast<uint64_t>(clip.recorder.timestampRate) : sampleRate;
    if (timeReference != 0)
        clip.startTCSeconds = static_cast<double>(timeReference) / static_cast<double>(countedAt);
    clip.created = opened.birthTime();
    clip.fileSize = static_cast<int64_t>(std::min<uint64_t>(opened.size(), INT64_MAX));
    return clip;
}

}  // namespace tallyhive::BWFMeta
