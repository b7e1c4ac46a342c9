#include "session/uuid.h"

#include "os/random_bytes.h"

#include <cstddef>
#include <span>

namespace tallyhive {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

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
    Uuid id;
    size_t byte = 0;
    for (size_t i = 0; i < 36;) {
        if (isHyphenAt(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int high = hexValue(text[i]), low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        id.bytes[byte++] = static_cast<uint8_t>(high << 4 | low);
        i += 2;
    }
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
