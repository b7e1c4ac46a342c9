#include "session/uuid.h"

#include "os/random_bytes.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <cstddef>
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
    // Sixteen digits to a vector of sixteen bytes, checked and converted at once: session logs carry
    // two ids an event, and bench_session's BM_Decode took 1.05 to 1.09 times as long looking each
    // digit up in a table. The compiler's generic vectors are SSE2 here and whatever the machine has
    // elsewhere, and nothing depends on byte order, so this one form is built and tested everywhere.
    using Bytes = int8_t __attribute__((vector_size(16)));
    using Words = uint64_t __attribute__((vector_size(16)));
    // The 32 digits without their hyphens, in text order: 0-7, 9-12, 14-17, 19-22, 24-35.
    char digits[32];
    std::memcpy(digits, c, 8);
    std::memcpy(digits + 8, c + 9, 4);
    std::memcpy(digits + 12, c + 14, 4);
    std::memcpy(digits + 16, c + 19, 4);
    std::memcpy(digits + 20, c + 24, 12);
    Bytes nibbles[2];
    for (size_t h = 0; h < 2; ++h) {
        Bytes x;
        std::memcpy(&x, digits + 16 * h, sizeof x);
        // Signed bytes: one of 0x80 or above is negative and fails both ranges.
        const Bytes digit = (x >= '0') & (x <= '9');
        const Bytes folded = x | 0x20;
        const Bytes letter = (folded >= 'a') & (folded <= 'f');
        const Words valid = (Words)(digit | letter);
        if ((valid[0] & valid[1]) != ~uint64_t{0}) return std::nullopt;
        nibbles[h] = (x & 0x0F) + (letter & 9);
    }
    const Bytes first = __builtin_shufflevector(nibbles[0], nibbles[1], 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22,
                                                24, 26, 28, 30);
    const Bytes second = __builtin_shufflevector(nibbles[0], nibbles[1], 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23,
                                                 25, 27, 29, 31);
    const Bytes packed = (first << 4) | second;
    Uuid id;
    std::memcpy(id.bytes.data(), &packed, sizeof packed);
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
