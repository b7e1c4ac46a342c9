#include "media/mxf_picture_size.h"

#include "bytes/byte_cursor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace tallyhive {
namespace {

// Header partition pack key, up to the partition kind (byte 13 = 2: header) and its status.
constexpr std::array<uint8_t, 14> headerPartitionKey{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01,
                                                     0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02};
// Structural metadata sets: local sets with two-byte tags and lengths.
constexpr std::array<uint8_t, 14> metadataSetKey{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01,
                                                 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01};
// KLV fill items; byte 7 is a version that writers set to 1 or 2.
constexpr std::array<uint8_t, 7> fillPrefix{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01};
constexpr std::array<uint8_t, 8> fillSuffix{0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
constexpr std::array<uint8_t, 4> ulPrefix{0x06, 0x0E, 0x2B, 0x34};

constexpr size_t runInLimit = 65536;  // SMPTE ST 377-1: a run-in is shorter than 64 KiB
constexpr uint64_t headerMetadataLimit = 4 << 20;

constexpr uint16_t storedWidthTag = 0x3203, storedHeightTag = 0x3202;
constexpr uint16_t displayWidthTag = 0x3209, displayHeightTag = 0x3208;
constexpr uint16_t frameLayoutTag = 0x320C;
constexpr uint8_t separateFields = 1, segmentedFrame = 4;

bool startsWith(std::span<const uint8_t> bytes, std::span<const uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// A BER length (SMPTE ST 336): one byte below 0x80, else 0x80 + the count of the big-endian bytes
// that follow. False when malformed or cut off.
bool readBerLength(ByteCursor& in, uint64_t& length) {
    uint8_t first = 0;
    if (!in.readU8(first)) return false;
    if (first < 0x80) {
        length = first;
        return true;
    }
    size_t count = first & 0x7F;
    if (count == 0 || count > 8 || in.remaining() < count) return false;
    length = 0;
    for (size_t i = 0; i < count; ++i) {
        uint8_t byte = 0;
        in.readU8(byte);
        length = length << 8 | byte;
    }
    return true;
}

struct Descriptor {
    uint32_t width = 0, height = 0;
    bool hasDisplayHeight = false;
    uint8_t layout = 0;
};

// The picture tags of one local set; absent when it carries no picture height.
std::optional<Descriptor> pictureDescriptor(ByteCursor set) {
    Descriptor d;
    uint32_t storedWidth = 0, storedHeight = 0;
    bool picture = false;
    uint16_t tag = 0, length = 0;
    ByteCursor value;
    while (set.readBe16(tag) && set.readBe16(length) && set.readCursor(length, value)) {
        uint32_t v = 0;
        if (length == 4 && value.readBe32(v)) {
            if (tag == displayHeightTag) {
                d.height = v;
                d.hasDisplayHeight = picture = true;
            } else if (tag == displayWidthTag) {
                d.width = v;
            } else if (tag == storedHeightTag) {
                storedHeight = v;
                picture = true;
            } else if (tag == storedWidthTag) {
                storedWidth = v;
            }
        } else if (length == 1 && tag == frameLayoutTag) {
            value.readU8(d.layout);
        }
    }
    if (!picture) return std::nullopt;
    if (!d.hasDisplayHeight) d.height = storedHeight;
    if (d.width == 0) d.width = storedWidth;
    return d;
}

}  // namespace

std::optional<PictureSize> mxfDisplaySize(const ByteSource& source) {
    std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(source.size(), runInLimit + 256)));
    auto got = source.readAt(0, head);
    if (!got) return std::nullopt;
    head.resize(*got);

    size_t key = 0;
    while (key < runInLimit && key < head.size() && !startsWith(std::span(head).subspan(key), headerPartitionKey)) ++key;
    ByteCursor pack{std::span(head).subspan(std::min(key, head.size()))};
    uint64_t packLength = 0, headerBytes = 0;
    // Header byte count sits after the versions 4, KAG size 4 and three partition offsets 24.
    if (key >= runInLimit || !pack.skip(16) || !readBerLength(pack, packLength) || packLength < 40) return std::nullopt;
    ByteCursor count(pack.rest());
    if (!count.skip(32) || !count.readBe64(headerBytes)) return std::nullopt;
    const uint64_t packAt = head.size() - pack.remaining();
    if (packLength >= source.size() - packAt) return std::nullopt;
    uint64_t metadataAt = packAt + packLength;
    // The header byte count starts after the fill that pads the partition pack to the KAG.
    std::array<uint8_t, 32> fill{};
    got = source.readAt(metadataAt, fill);
    if (!got || *got < fill.size()) return std::nullopt;
    if (startsWith(fill, fillPrefix) && startsWith(std::span(fill).subspan(8), fillSuffix)) {
        ByteCursor fillItem{std::span(fill).subspan(16)};
        uint64_t fillLength = 0;
        if (!readBerLength(fillItem, fillLength)) return std::nullopt;
        const uint64_t fillAt = fill.size() - fillItem.remaining();
        if (fillLength >= source.size() - metadataAt - fillAt) return std::nullopt;
        metadataAt += fillAt + fillLength;
    }
    uint64_t want = headerBytes > 0 ? headerBytes : headerMetadataLimit;
    want = std::min({want, headerMetadataLimit, source.size() - metadataAt});

    std::vector<uint8_t> metadata(static_cast<size_t>(want));
    got = source.readAt(metadataAt, metadata);
    if (!got) return std::nullopt;
    metadata.resize(*got);

    // KLV items: a 16-byte universal label, a BER length, the value.
    ByteCursor items(metadata);
    while (items.remaining() >= 17 && startsWith(items.rest(), ulPrefix)) {
        const bool metadataSet = startsWith(items.rest(), metadataSetKey);
        uint64_t length = 0;
        ByteCursor value;
        if (!items.skip(16) || !readBerLength(items, length) || length > items.remaining() ||
            !items.readCursor(static_cast<size_t>(length), value))
            break;
        if (!metadataSet) continue;
        if (auto d = pictureDescriptor(value)) {
            if (d->height == 0) return std::nullopt;
            int64_t height = d->height;
            if (d->layout == separateFields || d->layout == segmentedFrame) height *= 2;
            return PictureSize{d->width, height};
        }
    }
    return std::nullopt;
}

}  // namespace tallyhive
