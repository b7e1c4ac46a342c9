/*
 * Assembles 16, 32 and 64-bit integers from single bytes by shifting, so the result depends
 * neither on the machine's own byte order nor on the alignment of the data. The bytes 01 02 read
 * as 0x0201 with le16 and as 0x0102 with be16.
 */
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tallyhive {

// Fixed-order integers from file bytes. Callers check that `offset` + the width lies within `bytes`
// before they call; the asserts only catch a caller that forgot.

inline uint16_t le16(std::span<const uint8_t> bytes, size_t offset) {
    assert(offset + 2 <= bytes.size());
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

inline uint32_t le32(std::span<const uint8_t> bytes, size_t offset) {
    assert(offset + 4 <= bytes.size());
    // Each byte is widened to uint32_t before its shift: left as a promoted int, a top byte of
    // 0x80 or more would be shifted into the sign bit.
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

inline uint64_t le64(std::span<const uint8_t> bytes, size_t offset) {
    // The bounds asserts sit in le32, which checks each half separately.
    return static_cast<uint64_t>(le32(bytes, offset)) | static_cast<uint64_t>(le32(bytes, offset + 4)) << 32;
}

inline uint16_t be16(std::span<const uint8_t> bytes, size_t offset) {
    assert(offset + 2 <= bytes.size());
    return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

inline uint32_t be32(std::span<const uint8_t> bytes, size_t offset) {
    assert(offset + 4 <= bytes.size());
    return static_cast<uint32_t>(bytes[offset]) << 24 | static_cast<uint32_t>(bytes[offset + 1]) << 16 |
           static_cast<uint32_t>(bytes[offset + 2]) << 8 | static_cast<uint32_t>(bytes[offset + 3]);
}

inline uint64_t be64(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint64_t>(be32(bytes, offset)) << 32 | static_cast<uint64_t>(be32(bytes, offset + 4));
}

}  // namespace tallyhive
