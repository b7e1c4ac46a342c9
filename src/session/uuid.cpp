#include "session/uuid.h"

#include "os/random_bytes.h"

#include <array>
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
    Uuid id;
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
