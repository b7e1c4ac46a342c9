/*
 * Splits an address with an optional port into its two parts and refuses text that does not fit.
 * Brackets are tried first, then a bare IPv6 address, and what remains is cut at its first colon.
 * Each branch checks its address by its characters; the port text, if there is one, goes to one
 * shared check at the end.
 */
#include "cli/page_host.h"

#include <charconv>

namespace tallyhive {
namespace {

bool isHostName(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
            return false;
    return true;
}

bool isIpv6(std::string_view text) {
    // Without a required colon, hex-only text such as "cafe" would pass as IPv6. The grouping of
    // the digits is not checked.
    if (text.find(':') == std::string_view::npos) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' || c == '.'))
            return false;
    return true;
}

std::optional<uint16_t> portOf(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The parse must stop exactly at the end of the text, or "80x" would pass as 80.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

}  // namespace

std::optional<PageHost> PageHost::parse(std::string_view text) {
    PageHost host;
    std::string_view port;
    bool hasPort = false;
    if (text.starts_with('[')) {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host.address = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) return std::nullopt;
        hasPort = !rest.empty();
        if (hasPort) port = rest.substr(1);
        if (!isIpv6(host.address)) return std::nullopt;
    } else if (isIpv6(text) && text.find(':') != text.rfind(':')) {
        host.address = text;  // a bare IPv6 address: its colons are its own, so no port
    } else {
        // All-hex text with a single colon also lands here: "cafe:80" is host "cafe", port 80.
        // Without a colon, substr(0, npos) takes the whole text. "host:" has an empty port, which
        // portOf refuses.
        const size_t colon = text.find(':');
        host.address = text.substr(0, colon);
        hasPort = colon != std::string_view::npos;
        if (hasPort) port = text.substr(colon + 1);
        if (!isHostName(host.address)) return std::nullopt;
    }
    if (hasPort) {
        host.port = portOf(port);
        if (!host.port) return std::nullopt;
    }
    return host;
}

}  // namespace tallyhive
