/*
 * Decodes the multi-byte character at the start of a text and answers with its length, or 0 when
 * it is refused; ASCII also gives 0, so callers must handle bytes below 0x80 first.
 */
#include "export/utf8_sequence.h"

#include <cstdint>

namespace tallyhive {

size_t utf8Sequence(std::string_view text) {
    if (text.empty()) return 0;
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    uint8_t lead = byte(0);
    size_t length = 0;
    uint32_t point = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        point = point << 6 | (byte(i) & 0x3Fu);
    }
    // Indexed by length: E0 80 AF fits the three-byte pattern but decodes to 0x2F, below 0x800, so
    // it is refused.
    static constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < smallest[length] || point > 0x10FFFF) return 0;  // overlong or beyond Unicode
    if (point >= 0xD800 && point <= 0xDFFF) return 0;            // surrogates
    if (point == 0xFFFE || point == 0xFFFF) return 0;
    return length;
}


}  // namespace tallyhive
