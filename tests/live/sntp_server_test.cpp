/*
 * Pins how SntpServer::parse splits the text of a setting into host and port. A missing port means
 * 123, but a malformed one refuses the whole text and does not fall back to that default.
 */
#include "live/sntp_server.h"

#include <gtest/gtest.h>

namespace tallyhive {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's own namespace,
// outside the unnamed one.
void PrintTo(const SntpServer& server, std::ostream* os) { *os << server.host << " port " << server.port; }

namespace {

TEST(SntpServerParse, HostAndOptionalPort) {
    struct Case {
        const char* text;
        std::optional<SntpServer> expected;
        const char* why;
    };
    // One colon separates a port, while several without brackets mean an IPv6 address. The bounds
    // of the port are 1 and 65535.
    const Case cases[] = {
        {"pool.ntp.org", SntpServer{"pool.ntp.org", 123}, "a bare host keeps the SNTP port"},
        {" time.example.org \n", SntpServer{"time.example.org", 123}, "blanks around a hand-edited setting"},
        {"127.0.0.1:10123", SntpServer{"127.0.0.1", 10123}, "a test server on another port"},
        {"[::1]:5123", SntpServer{"::1", 5123}, "a bracketed IPv6 address with a port"},
        {"[::1]", SntpServer{"::1", 123}, "a bracketed IPv6 address alone"},
        {"fe80::1", SntpServer{"fe80::1", 123}, "a bare IPv6 address has colons but no port"},
        {"", std::nullopt, "no host"},
        {":123", std::nullopt, "a port without a host"},
        {"host:", std::nullopt, "an empty port"},
        {"host:0", std::nullopt, "port 0"},
        {"host:65536", std::nullopt, "beyond the port range"},
        {"host:99999999999", std::nullopt, "digits that would overflow"},
        {"host:12a", std::nullopt, "a port that is no number"},
        {"[::1", std::nullopt, "an open bracket"},
        {"[::1]x", std::nullopt, "text after the bracket"},
    };
    for (const Case& c : cases) EXPECT_EQ(SntpServer::parse(c.text), c.expected) << c.why << ": " << c.text;
}

}  // namespace
}  // namespace tallyhive
