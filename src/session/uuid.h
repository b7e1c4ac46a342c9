#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tallyhive {

// A 128-bit identity, written as 36-character hyphenated text with upper-case hexadecimal digits.
struct Uuid {
    std::array<uint8_t, 16> bytes{};

    // A fresh random (version 4) identity from the kernel's random source.
    static Uuid random();
    // The hyphenated 8-4-4-4-12 form, digits of either case; absent for anything else.
    static std::optional<Uuid> parse(std::string_view text);

    // Upper-case hyphenated text. Byte order and the order of this text agree, so sorting by `<` is
    // sorting by text.
    std::string string() const;
    // Writes the 36 characters to `out` (no terminator).
    void write(char* out) const;

    auto operator<=>(const Uuid&) const = default;
};

}  // namespace tallyhive

template <>
struct std::hash<tallyhive::Uuid> {
    size_t operator()(const tallyhive::Uuid& id) const noexcept {
        uint64_t a = 0, b = 0;
        for (int i = 0; i < 8; ++i) a = a << 8 | id.bytes[i];
        for (int i = 8; i < 16; ++i) b = b << 8 | id.bytes[i];
        return static_cast<size_t>(a ^ (b * 0x9E3779B97F4A7C15ull));
    }
};
