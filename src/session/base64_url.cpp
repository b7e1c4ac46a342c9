/*
 * Turns bytes into Base64 text and back by packing them into an integer and taking out 6 bits at a
 * time one way, 8 the other. Encoding works on groups of three bytes; decoding keeps a running bit
 * count, so a short last group needs no case of its own.
 */
#include "session/base64_url.h"

#include <cstdint>

namespace tallyhive {

std::string base64UrlEncode(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    // Through unsigned char first: a negative char would widen with its high bits set and spoil
    // the neighbouring bytes of the group.
    auto at = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t group = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        text += alphabet[group >> 18];
        text += alphabet[(group >> 12) & 63];
        text += alphabet[(group >> 6) & 63];
        text += alphabet[group & 63];
    }
    size_t rest = bytes.size() - i;
    // A lone byte takes two characters: "M" (77) splits into 010011 and 010000, which is 19 and
    // 16, so "TQ".
    if (rest == 1) {
        uint32_t group = at(i) << 16;
        text += alphabet[group >> 18];
        text += alphabet[(group >> 12) & 63];
    } else if (rest == 2) {
        uint32_t group = at(i) << 16 | at(i + 1) << 8;
        text += alphabet[group >> 18];
        text += alphabet[(group >> 12) & 63];
        text += alphabet[(group >> 6) & 63];
    }
    return text;
}

std::optional<std::string> base64UrlDecode(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    // One leftover character carries only 6 bits, less than a byte: no encoder ends that way.
    if (text.size() % 4 == 1) return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '-' || c == '+') return 62;
        if (c == '_' || c == '/') return 63;
        return -1;
    };
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    uint32_t group = 0;
    int bits = 0;
    for (char c : text) {
        int v = value(c);
        if (v < 0) return std::nullopt;
        group = (group << 6 | static_cast<uint32_t>(v)) & 0xFFFFFF;
        bits += 6;
        // For "TQ", 12 bits hold 19 * 64 + 16 = 1232; shifted right by 4 that is 77 again, and the
        // 4 filler bits are never written.
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    return bytes;
}

}  // namespace tallyhive
