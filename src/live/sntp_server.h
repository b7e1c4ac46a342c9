#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallyhive {

// Where the clock asks for the time: the "clock.server" setting, "host" or "host:port".
struct SntpServer {
    std::string host;
    uint16_t port = 123;

    bool operator==(const SntpServer&) const = default;

    // "pool.ntp.org", "127.0.0.1:10123", "[::1]:123"; a bare IPv6 address ("::1") keeps port 123.
    // White space around the text is ignored. Absent for an empty host or a port that is not a number
    // from 1 to 65535.
    static std::optional<SntpServer> parse(std::string_view text);
};

// A public pool, so a fresh installation syncs without any setting.
inline constexpr std::string_view defaultSntpServer = "pool.ntp.org";

}  // namespace tallyhive
