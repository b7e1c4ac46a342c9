/*
 * Splits the start of a byte buffer into a request line and header fields, then answers lookups on
 * them. Reading keeps no state between calls: while the blank line is missing, the caller passes
 * the same bytes again with more behind them. Once it is there, each line is checked before it is
 * stored, and the lookups rely on the lower-case names and trimmed values stored then.
 */
#include "live/phone_page_http_head.h"

#include <algorithm>

#include "bytes/ascii.h"
#include "bytes/byte_cursor.h"

namespace tallyhive {
namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// RFC 9110's token characters, the only ones a method or a field name may hold.
bool isToken(std::string_view text) {
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

bool isVisible(std::string_view text) {
    // Bytes from 0x80 up pass; without the cast a signed char would make them negative and fail
    // them. Empty text passes too, so the target's emptiness is tested separately.
    return std::all_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte != 0x7F;
    });
}

std::span<const uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

bool isFieldValue(std::string_view text) {
    // Inner blanks may stay, but a lone CR or LF, which splitting at CRLF leaves in a line, is
    // refused here.
    return std::all_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
    });
}

}  // namespace

std::optional<std::string_view> HttpHead::field(std::string_view name) const {
    // Names are compared exactly, so an upper-case letter in `name` never matches. The view points
    // into this head.
    for (const auto& [key, value] : fields)
        if (key == name) return std::string_view(value);
    return std::nullopt;
}

std::string_view HttpHead::path() const {
    std::string_view path(target);
    return path.substr(0, path.find_first_of("?#"));
}

bool HttpHead::fieldHasToken(std::string_view name, std::string_view token) const {
    // A repeated field counts as one list: every field of that name is searched, not just the
    // first.
    for (const auto& [key, value] : fields) {
        if (key != name) continue;
        std::string_view rest(value);
        while (!rest.empty()) {
            size_t comma = rest.find(',');
            if (equalsIgnoringAsciiCase(trimmed(rest.substr(0, comma)), token)) return true;
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
    }
    return false;
}

HttpHead::Result HttpHead::read(std::string_view bytes, HttpHead& head) {
    ByteCursor window(asBytes(bytes.substr(0, maxBytes)));
    std::string_view text;
    if (!window.readTextUntil("\r\n\r\n", text)) {
        // A blank line that ends past maxBytes lies outside the window, so it counts as not found.
        if (bytes.size() >= maxBytes) return {Status::tooLarge, 0};
        // Lines counted so far tell a flood of short fields early.
        if (static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) > maxFields + 1)
            return {Status::tooLarge, 0};
        return {Status::incomplete, 0};
    }
    head = HttpHead{};
    ByteCursor lines(asBytes(text));
    // The head's lines without their CRLF; the last has none, its CRLF being the blank line's start.
    auto nextLine = [&lines]() {
        std::string_view line;
        if (!lines.readTextUntil("\r\n", line)) lines.readText(lines.remaining(), line);
        return line;
    };

    std::string_view requestLine = nextLine();
    size_t firstSpace = requestLine.find(' ');
    size_t lastSpace = requestLine.rfind(' ');
    // With a single space both searches meet at the same place. Further spaces end up inside the
    // target, which isVisible then refuses.
    if (firstSpace == std::string_view::npos || lastSpace == firstSpace) return {Status::malformed, 0};
    std::string_view method = requestLine.substr(0, firstSpace);
    std::string_view target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    std::string_view version = requestLine.substr(lastSpace + 1);
    if (!isToken(method) || target.empty() || !isVisible(target) || version != "HTTP/1.1")
        return {Status::malformed, 0};
    head.method = method;
    head.target = target;

    while (!lines.empty()) {
        std::string_view line = nextLine();
        size_t colon = line.find(':');
        // A name followed by blanks before the colon is refused by RFC 9112 (request smuggling).
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return {Status::malformed, 0};
        std::string_view value = trimmed(line.substr(colon + 1));
        if (!isFieldValue(value)) return {Status::malformed, 0};
        // The 65th field is refused, even when the whole head arrived at once and skipped the
        // early line count.
        if (head.fields.size() == maxFields) return {Status::tooLarge, 0};
        std::string name(line.substr(0, colon));
        std::transform(name.begin(), name.end(), name.begin(), lowerAscii);
        head.fields.emplace_back(std::move(name), std::string(value));
    }
    // The 4 is the blank line's CRLFCRLF: "GET / HTTP/1.1" and "Host: a" give 14 + 2 + 7 = 23
    // bytes of text, 27 consumed.
    return {Status::complete, text.size() + 4};
}

}  // namespace tallyhive
