/*
 * Turns the bytes of a TXT record into optional fields and back. Reading walks the length-led
 * entries once and takes the first entry of each known key. Writing first builds the text entries,
 * cut to size, and then puts a length byte before each, which cannot overflow because of that cut.
 */
#include "live/peer_txt.h"

#include "bytes/ascii.h"

#include <cstddef>

namespace tallyhive {
namespace {

constexpr size_t entryLimit = 255;

// At most `limit` bytes of `text`, never ending inside a character.
std::string_view cutUtf8(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text;
    // text[end] is the first byte left out. While it is a continuation byte (10xxxxxx) the cut
    // would split a character, so it moves back: "abcé" is 5 bytes, and with limit 4 the cut goes
    // from 4 to 3, leaving "abc".
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::optional<uint16_t> port(std::string_view digits) {
    // Five digits reach 99999 at most, so the sum cannot overflow before the range check below.
    // Leading zeros count: "000080" is refused.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    return static_cast<uint16_t>(value);
}

}  // namespace

PeerTxt PeerTxt::read(std::string_view record) {
    PeerTxt txt;
    bool sawSession = false, sawName = false, sawTime = false;
    size_t at = 0;
    while (at < record.size()) {
        const size_t length = static_cast<unsigned char>(record[at]);
        ++at;
        if (length > record.size() - at) break;
        const std::string_view entry = record.substr(at, length);
        at += length;
        const size_t equals = entry.find('=');
        const std::string_view key = entry.substr(0, equals);
        if (key.empty()) continue;
        std::optional<std::string> value;
        if (equals != std::string_view::npos) value = std::string(entry.substr(equals + 1));
        if (equalsIgnoringAsciiCase(key, "s") && !sawSession) {
            // Marked as seen even without a value, so a bare "s" is not filled in by a later
            // "s=x".
            sawSession = true;
            txt.session = std::move(value);
        } else if (equalsIgnoringAsciiCase(key, "n") && !sawName) {
            sawName = true;
            txt.name = std::move(value);
        } else if (equalsIgnoringAsciiCase(key, "t") && !sawTime) {
            sawTime = true;
            // A bad port uses up the key too: "t=0" followed by "t=123" leaves timePort absent.
            if (value) txt.timePort = port(*value);
        }
    }
    return txt;
}

std::vector<std::string> PeerTxt::entries() const {
    std::vector<std::string> out;
    for (const auto& [key, value] : {std::pair{"s=", &session}, std::pair{"n=", &name}})
        if (*value) out.push_back(key + std::string(cutUtf8(**value, entryLimit - 2)));
    if (timePort) out.push_back("t=" + std::to_string(*timePort));
    return out;
}

std::string PeerTxt::record() const {
    std::string out;
    for (const std::string& entry : entries()) {
        out += static_cast<char>(entry.size());
        out += entry;
    }
    return out;
}

}  // namespace tallyhive
