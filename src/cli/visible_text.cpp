/*
 * Walks text one UTF-8 sequence at a time and rewrites what a terminal should not receive raw. The
 * sequence length found at each position decides between an escape and a verbatim copy, and the
 * two public functions differ only in their treatment of line feeds.
 */
#include "cli/visible_text.h"

#include <cstdio>

namespace tallyhive {
namespace {

// The length of the UTF-8 sequence starting at `i`, 0 when the bytes there are not one.
size_t sequenceLength(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    uint32_t point = 0;
    if (lead < 0x80) return 1;
    // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF, so none of
    // them is accepted as a lead byte.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, point = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, point = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, point = lead & 0x07;
    else return 0;
    // Checked before the loop reads on, as the text may end in the middle of a sequence.
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 =
        // 0xE9.
        point = (point << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and points past U+10FFFF are not UTF-8.
    if ((length == 3 && point < 0x800) || (length == 4 && (point < 0x10000 || point > 0x10FFFF)) ||
        (point >= 0xD800 && point <= 0xDFFF))
        return 0;
    return length;
}

std::string hex(const char* format, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string escaped(std::string_view text, bool keepLineFeeds) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = sequenceLength(text, i);
        if (length == 0) {
            // Only this byte is consumed, so a valid character right after a stray one is still
            // recognised.
            out += hex("\\x%02X", c);
            ++i;
        } else if (length == 1 && (c < 0x20 || c == 0x7F)) {
            if (c == '\n' && keepLineFeeds) out += '\n';
            else if (c == '\n') out += "\\n";
            else if (c == '\t') out += "\\t";
            else if (c == '\r') out += "\\r";
            else out += hex("\\x%02X", c);
            ++i;
        } else if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            // C2 80 to C2 9F encode U+0080 to U+009F, so the second byte equals the code point.
            out += hex("\\u%04X", static_cast<unsigned char>(text[i + 1]));
            i += 2;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

}  // namespace

std::string visible(std::string_view text) { return escaped(text, false); }
std::string visibleLines(std::string_view text) { return escaped(text, true); }

}  // namespace tallyhive
