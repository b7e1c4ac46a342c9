#include "session/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace tallyhive {
namespace {

// 0: written as is; 1: needs an escape; 2: starts a multi-byte UTF-8 sequence.
constexpr auto byteClasses = [] {
    std::array<uint8_t, 256> classes{};
    for (int c = 0; c < 0x20; ++c) classes[c] = 1;
    classes['"'] = 1;
    classes['\\'] = 1;
    classes['/'] = 1;
    for (int c = 0x80; c < 0x100; ++c) classes[c] = 2;
    return classes;
}();

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 (RFC 3629: no overlong forms,
// no surrogates, nothing beyond U+10FFFF).
size_t utf8Length(std::string_view s) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    auto continuation = [&](size_t i) { return i < s.size() && (byte(i) & 0xC0) == 0x80; };
    unsigned char lead = byte(0);
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2)) return 0;
        if (lead == 0xE0 && byte(1) < 0xA0) return 0;
        if (lead == 0xED && byte(1) > 0x9F) return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
        if (lead == 0xF0 && byte(1) < 0x90) return 0;
        if (lead == 0xF4 && byte(1) > 0x8F) return 0;
        return 4;
    }
    return 0;
}

}  // namespace

void JsonWriter::string(std::string_view text) {
    out_.push_back('"');
    size_t run = 0;  // start of the bytes not yet copied
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint8_t kind = byteClasses[c];
        if (kind == 0) {
            ++i;
            continue;
        }
        if (kind == 2) {
            size_t length = utf8Length(text.substr(i));
            if (length) {
                i += length;
                continue;
            }
        }
        out_.append(text.data() + run, i - run);
        switch (c) {
            case '"': out_.append("\\\""); break;
            case '\\': out_.append("\\\\"); break;
            case '/': out_.append("\\/"); break;
            case '\b': out_.append("\\b"); break;
            case '\f': out_.append("\\f"); break;
            case '\n': out_.append("\\n"); break;
            case '\r': out_.append("\\r"); break;
            case '\t': out_.append("\\t"); break;
            default:
                if (c < 0x20) {
                    static constexpr char digits[] = "0123456789abcdef";
                    char escape[] = {'\\', 'u', '0', '0', digits[c >> 4], digits[c & 0x0F]};
                    out_.append(escape, sizeof escape);
                } else {
                    out_.append("\xEF\xBF\xBD");  // U+FFFD for a byte that starts no UTF-8 character
                }
        }
        run = ++i;
    }
    out_.append(text.data() + run, text.size() - run);
    out_.push_back('"');
}

void JsonWriter::uuid(const Uuid& id) {
    char text[38];
    text[0] = '"';
    id.write(text + 1);
    text[37] = '"';
    out_.append(text, sizeof text);
}

void JsonWriter::integer(int64_t value) {
    char text[24];
    auto result = std::to_chars(text, text + sizeof text, value);
    out_.append(text, static_cast<size_t>(result.ptr - text));
}

bool JsonWriter::number(double value) {
    if (!std::isfinite(value)) return false;
    if (value == 0) {
        // "-0" would read back as the integer 0 and lose its sign.
        out_.append(std::signbit(value) ? "-0.0" : "0");
        return true;
    }
    // Plain digits where people expect them (instants, durations), the exponent form at the far ends.
    // Integral values below 1e18 come out as bare digits, which readers take as a 64-bit integer;
    // from there on the exponent form keeps them readable as doubles.
    double magnitude = std::fabs(value);
    auto format = magnitude >= 1e-6 && magnitude < 1e18 ? std::chars_format::fixed : std::chars_format::scientific;
    char text[400];
    auto result = std::to_chars(text, text + sizeof text, value, format);
    out_.append(text, static_cast<size_t>(result.ptr - text));
    return true;
}

}  // namespace tallyhive
