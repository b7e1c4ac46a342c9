#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tallyhive {

// A checked reader over bytes of a file or a datagram: each read takes the next bytes and moves on,
// or says false and moves nowhere when too few are left. The byte order is in the name. Readers of
// outside bytes go through it so that no length is checked by hand.
class ByteCursor {
public:
    ByteCursor() = default;
    explicit ByteCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t remaining() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    // What is left, unread.
    std::span<const uint8_t> rest() const { return bytes_; }

    bool skip(size_t count) {
        if (count > bytes_.size()) return false;
        bytes_ = bytes_.subspan(count);
        return true;
    }
    // The next `count` bytes as a span of their own.
    bool readBytes(size_t count, std::span<const uint8_t>& out) {
        if (count > bytes_.size()) return false;
        out = bytes_.first(count);
        bytes_ = bytes_.subspan(count);
        return true;
    }
    // The next `count` bytes as a cursor of their own.
    bool readCursor(size_t count, ByteCursor& out) {
        std::span<const uint8_t> bytes;
        if (!readBytes(count, bytes)) return false;
        out = ByteCursor(bytes);
        return true;
    }
    // The next `count` bytes as text, unchecked for encoding.
    bool readText(size_t count, std::string_view& out) {
        std::span<const uint8_t> bytes;
        if (!readBytes(count, bytes)) return false;
        out = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return true;
    }
    // The bytes up to the first `delimiter` as text, moving past the delimiter too; false when none
    // is left.
    bool readTextUntil(std::string_view delimiter, std::string_view& out) {
        const std::string_view all(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
        const size_t at = all.find(delimiter);
        if (at == std::string_view::npos) return false;
        out = all.substr(0, at);
        bytes_ = bytes_.subspan(at + delimiter.size());
        return true;
    }
    // Whether the next bytes are `text`; moves past them only when they are.
    bool skipIf(std::string_view text) {
        if (text.size() > bytes_.size() || std::string_view(reinterpret_cast<const char*>(bytes_.data()), text.size()) != text)
            return false;
        bytes_ = bytes_.subspan(text.size());
        return true;
    }

    bool readU8(uint8_t& out) { return read<1, false>(out); }
    bool readBe16(uint16_t& out) { return read<2, false>(out); }
    bool readBe32(uint32_t& out) { return read<4, false>(out); }
    bool readBe64(uint64_t& out) { return read<8, false>(out); }
    bool readLe16(uint16_t& out) { return read<2, true>(out); }
    bool readLe32(uint32_t& out) { return read<4, true>(out); }
    bool readLe64(uint64_t& out) { return read<8, true>(out); }

private:
    template <size_t width, bool littleEndian, class T>
    bool read(T& out) {
        if (bytes_.size() < width) return false;
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i) {
            uint64_t byte = bytes_[littleEndian ? width - 1 - i : i];
            value = value << 8 | byte;
        }
        out = static_cast<T>(value);
        bytes_ = bytes_.subspan(width);
        return true;
    }

    std::span<const uint8_t> bytes_;
};

}  // namespace tallyhive
