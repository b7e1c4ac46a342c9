#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallyhive {

// Where phones load the desk's page, as `--host ADDRESS[:PORT]` gives it: "192.168.1.20",
// "192.168.1.20:8443", "laptop.local:9000", "[fd00::5]:8443" or a bare "fd00::5".
struct PageHost {
    std::string address;          // without brackets
    std::optional<uint16_t> port;  // absent: the desk's own

    // Absent for an empty address, a port that is not a number from 1 to 65535, or characters no
    // host name or address holds (blanks, "/", "@", a scheme).
    static std::optional<PageHost> parse(std::string_view text);
};

}  // namespace tallyhive
