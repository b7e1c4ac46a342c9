#include "session/uuid.h"

#include "os/random_bytes.h"

#include <array>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <span>

namespace tallyhive {
namespace {

bool isHyphenAt(size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

Uuid Uuid::random() {
    Uuid id;
    fillRandom(std::as_writable_bytes(std::span(id.bytes)));
    id.bytes[6] = static_cast<uint8_t>((id.bytes[6] & 0x0F) | 0x40);  // version 4
    id.bytes[8] = static_cast<uint8_t>((id.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return id;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    const char* c = text.data();
    if ((c[8] ^ '-') | (c[13] ^ '-') | (c[18] ^ '-') | (c[23] ^ '-')) return std::nullopt;
    Uuid id;
#if defined(__SSE2__)
    // Session logs carry two ids per event, so this runs throughout every decode: sixteen digits
    // per vector, checked and converted at once.
    auto load = [c](size_t a, size_t b) {
        uint64_t low, high;
        std::memcpy(&low, c + a, 8);
        std::memcpy(&high, c + b, 8);
        return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
    };
    // Digits 0-7 and 8-15 (the 4-4 groups at 9 and 14), then 16-23 (at 19 and 24) and 24-31 (at 28).
    auto join4 = [c](size_t a, size_t b) {
        uint32_t first, second;
        std::memcpy(&first, c + a, 4);
        std::memcpy(&second, c + b, 4);
        return _mm_set_epi32(0, 0, static_cast<int>(second), static_cast<int>(first));
    };
    __m128i halves[2] = {_mm_unpacklo_epi64(load(0, 0), join4(9, 14)), _mm_unpacklo_epi64(join4(19, 24), load(28, 28))};
    __m128i packed[2];
    for (int h = 0; h < 2; ++h) {
        __m128i x = halves[h];
        // Signed compares: a byte of 0x80 or above is negative and fails both ranges.
        __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(x, _mm_set1_epi8('9' + 1)));
        __m128i folded = _mm_or_si128(x, _mm_set1_epi8(0x20));
        __m128i letter =
            _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(folded, _mm_set1_epi8('f' + 1)));
        if (_mm_movemask_epi8(_mm_or_si128(digit, letter)) != 0xFFFF) return std::nullopt;
        __m128i nibbles = _mm_add_epi8(_mm_and_si128(x, _mm_set1_epi8(0x0F)), _mm_and_si128(letter, _mm_set1_epi8(9)));
        // Each 16-bit lane holds a digit pair, first digit in the low byte: make it one byte value.
        __m128i high = _mm_and_si128(_mm_slli_epi16(nibbles, 4), _mm_set1_epi16(0x00F0));
        packed[h] = _mm_or_si128(high, _mm_srli_epi16(nibbles, 8));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(id.bytes.data()), _mm_packus_epi16(packed[0], packed[1]));
#else
    // The value of a hexadecimal digit of either case; 0x80 marks any other byte.
    static constexpr auto hexDigits = [] {
        std::array<uint8_t, 256> values{};
        values.fill(0x80);
        for (int d = 0; d < 10; ++d) values['0' + d] = static_cast<uint8_t>(d);
        for (int d = 0; d < 6; ++d) values['a' + d] = values['A' + d] = static_cast<uint8_t>(10 + d);
        return values;
    }();
    static constexpr uint8_t digitAt[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
    unsigned bad = 0;
    for (size_t i = 0; i < 16; ++i) {
        uint8_t high = hexDigits[static_cast<unsigned char>(c[digitAt[i]])];
        uint8_t low = hexDigits[static_cast<unsigned char>(c[digitAt[i] + 1])];
        bad |= high | low;
        id.bytes[i] = static_cast<uint8_t>(high << 4 | (low & 0x0F));
    }
    if (bad & 0x80) return std::nullopt;
#endif
    return id;
}

void Uuid::write(char* out) const {
    static constexpr char digits[] = "0123456789ABCDEF";
    size_t byte = 0;
    for (size_t i = 0; i < 36;) {
        if (isHyphenAt(i)) {
            out[i++] = '-';
            continue;
        }
        out[i++] = digits[bytes[byte] >> 4];
        out[i++] = digits[bytes[byte] & 0x0F];
        ++byte;
    }
}

std::string Uuid::string() const {
    std::string text(36, '\0');
    write(text.data());
    return text;
}

}  // namespace tallyhive
