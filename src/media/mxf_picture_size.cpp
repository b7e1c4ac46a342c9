#include "media/mxf_picture_size.h"

#include "media/byte_order.h"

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

bool startsWith(std::span<const uint8_t> bytes, size_t at, std::span<const uint8_t> prefix) {
    return at <= bytes.size() && bytes.size() - at >= prefix.size() &&
           std::memcmp(bytes.data() + at, prefix.data(), prefix.size()) == 0;
}

// A BER length at `at`; advances `at` past it. Absent when malformed or cut off.
std::optional<uint64_t> berLength(std::span<const uint8_t> bytes, size_t& at) {
    if (at >= bytes.size()) return std::nullopt;
    uint8_t first = bytes[at++];
    if (first < 0x80) return first;
    size_t count = first & 0x7F;
    if (count == 0 || count > 8 || bytes.size() - at < count) return std::nullopt;
    uint64_t length = 0;
    for (size_t i = 0; i < count; ++i) length = length << 8 | bytes[at++];
    return length;
}

struct Descriptor {
    uint32_t width = 0, height = 0;
    bool hasDisplayHeight = false;
    uint8_t layout = 0;
};

// The picture tags of one local set; absent when it carries no picture height.
std::optional<Descriptor> pictureDescriptor(std::span<const uint8_t> set) {
    Descriptor d;
    uint32_t storedWidth = 0, storedHeight = 0;
    bool picture = false;
    for (size_t at = 0; set.size() - at >= 4;) {
        uint16_t tag = be16(set, at);
        uint16_t length = be16(set, at + 2);
        at += 4;
        if (set.size() - at < length) break;
        std::span<const uint8_t> value = set.subspan(at, length);
        at += length;
        if (length == 4) {
            uint32_t v = be32(value, 0);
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
            d.layout = value[0];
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
    while (key < runInLimit && !startsWith(head, key, headerPartitionKey)) ++key;
    if (key >= runInLimit || head.size() - key < 16) return std::nullopt;
    size_t at = key + 16;
    auto packLength = berLength(head, at);
    // Header byte count sits after the versions, KAG size and three partition offsets.
    if (!packLength || *packLength < 40 || head.size() - at < 40) return std::nullopt;
    uint64_t headerBytes = be64(head, at + 32);
    if (*packLength >= source.size() - at) return std::nullopt;
    uint64_t metadataAt = at + *packLength;
    // The header byte count starts after the fill that pads the partition pack to the KAG.
    std::array<uint8_t, 32> fill{};
    got = source.readAt(metadataAt, fill);
    if (!got || *got < fill.size()) return std::nullopt;
    if (startsWith(fill, 0, fillPrefix) && startsWith(fill, 8, fillSuffix)) {
        size_t fillAt = 16;
        auto fillLength = berLength(fill, fillAt);
        if (!fillLength || *fillLength >= source.size() - metadataAt - fillAt) return std::nullopt;
        metadataAt += fillAt + *fillLength;
    }
    uint64_t want = headerBytes > 0 ? headerBytes : headerMetadataLimit;
    want = std::min({want, headerMetadataLimit, source.size() - metadataAt});

    std::vector<uint8_t> metadata(static_cast<size_t>(want));
    got = source.readAt(metadataAt, metadata);
    if (!got) return std::nullopt;
    metadata.resize(*got);

    for (size_t item = 0; metadata.size() - item >= 17;) {
        if (!startsWith(metadata, item, ulPrefix)) break;
        size_t valueAt = item + 16;
        auto length = berLength(metadata, valueAt);
        if (!length || *length > metadata.size() - valueAt) break;
        std::span<const uint8_t> value = std::span(metadata).subspan(valueAt, static_cast<size_t>(*length));
        if (startsWith(metadata, item, metadataSetKey)) {
            if (auto d = pictureDescriptor(value)) {
                if (d->height == 0) return std::nullopt;
                int64_t height = d->height;
                if (d->layout == separateFields || d->layout == segmentedFrame) height *= 2;
                return PictureSize{d->width, height};
            }
        }
        item = valueAt + static_cast<size_t>(*length);
    }
    return std::nullopt;
}

}  // namespace tallyhive
