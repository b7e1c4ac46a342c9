#pragma once

// WebSocket frames as a client sends them, for the tests of the phone page's server.

#include <cstdint>
#include <string>
#include <string_view>

namespace tallyhive {

// A masked client frame, as a browser sends it.
// With `lengthBits`, the frame announces that length form with `extended` as its length bytes instead.
inline std::string clientFrame(uint8_t first, std::string_view payload, uint8_t lengthBits = 0xFF,
                        std::string_view extended = {}) {
    std::string out;
    out += static_cast<char>(first);
    const uint64_t length = payload.size();
    if (lengthBits != 0xFF) {
        out += static_cast<char>(0x80 | lengthBits);
        out += extended;
    } else if (length < 126) {
        out += static_cast<char>(0x80 | length);
    } else if (length <= 0xFFFF) {
        out += static_cast<char>(0x80 | 126);
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(length & 0xFF);
    } else {
        out += static_cast<char>(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((length >> shift) & 0xFF);
    }
    const char mask[4] = {'\x12', '\x34', '\x56', '\x78'};
    out.append(mask, 4);
    for (size_t i = 0; i < payload.size(); ++i) out += static_cast<char>(payload[i] ^ mask[i % 4]);
    return out;
}

}  // namespace tallyhive
