#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhive {

// What a peer's DNS-SD service says in its TXT record (docs/peer-protocol.md): "s", the session id
// it serves, "n", its display name, and "t", the UDP port on which it answers SNTP with the session
// clock (the desk does). No Qt, no Avahi; any thread.
struct PeerTxt {
    std::optional<std::string> session;  // UTF-8 as sent; absent when the record has no "s" value
    std::optional<std::string> name;     // likewise for "n"
    std::optional<uint16_t> timePort;    // "t": decimal digits naming a port from 1 to 65535, else absent

    // Reads the record's wire form (RFC 6763 §6.1: strings each led by its length byte). Keys
    // compare case-insensitively (§6.4) and only the first entry of a key counts; a key without "="
    // has no value, an empty key or an empty string is skipped. A length running past the end ends
    // the record there; what came before it stands.
    static PeerTxt read(std::string_view record);

    // The entries to announce, "s=…", "n=…" and "t=…", each within the 255 bytes an entry holds: a longer
    // value is cut at a UTF-8 character boundary.
    std::vector<std::string> entries() const;
    // The wire form of entries().
    std::string record() const;

    bool operator==(const PeerTxt&) const = default;
};

}  // namespace tallyhive
