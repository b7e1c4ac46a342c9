/*
 * Splits a server setting into host and port. The text is trimmed first, then a leading bracket or
 * the number of colons decides where the host ends, and a port that is present must pass parsePort
 * or the whole text is refused.
 */
#include "live/sntp_server.h"

namespace tallyhive {
namespace {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::optional<uint16_t> parsePort(std::string_view digits) {
    // Five digits reach at most 99999, so the sum below cannot overflow before the range check.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    uint32_t port = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + static_cast<uint32_t>(c - '0');
    }
    if (port == 0 || port > 65535) return std::nullopt;
    return static_cast<uint16_t>(port);
}

}  // namespace

std::optional<SntpServer> SntpServer::parse(std::string_view text) {
    text = trimmed(text);
    SntpServer server;
    if (text.starts_with('[')) {
        size_t close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // For "[::1]:123" the bracket closes at 4, which leaves "::1" as host and ":123" as rest.
        server.host = std::string(text.substr(1, close - 1));
        std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            auto port = parsePort(rest.substr(1));
            if (!port) return std::nullopt;
            server.port = *port;
        }
    } else {
        size_t colon = text.find(':');
        // Only a single colon separates a port; with two or more the whole text is taken as an
        // IPv6 address.
        if (colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos) {
            auto port = parsePort(text.substr(colon + 1));
            if (!port) return std::nullopt;
            server.port = *port;
            text = text.substr(0, colon);
        }
        server.host = std::string(text);
    }
    // Reached with an empty host by blank text, "[]" or ":123".
    if (server.host.empty()) return std::nullopt;
    return server;
}

}  // namespace tallyhive
