#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "live/join_proof.h"

namespace tallyhive {

// The two handshake messages of the peer link, each the payload of one frame (docs/peer-protocol.md
// gives the bytes). No Qt; any thread.

// The handshake frames are small; anything larger is refused before it is read.
inline constexpr size_t peerHandshakeLimit = 4096;
// Version 2 carries the proofs of the join secret; a peer of version 1 proves nothing and is declined.
inline constexpr unsigned char peerProtocolVersion = 2;

// Sent by the peer whose display name is smaller, as the first frame of a connection.
struct PeerInvitation {
    unsigned char version = peerProtocolVersion;
    std::string name;     // the inviter's display name, UTF-8
    std::string context;  // the UTF-8 bytes of the session id text; empty when the inviter gave none
    // JoinProof::invitation over the session id and the invited peer's certificate: the last 32
    // bytes of a version 2 invitation. Absent in other versions and when fewer bytes are left.
    std::optional<JoinProof::Digest> proof;

    // Absent when the payload is not an invitation of any version.
    static std::optional<PeerInvitation> parse(std::string_view payload);
    // Names longer than 65535 bytes are cut; they never are that long.
    std::string payload() const;

    bool operator==(const PeerInvitation&) const = default;
};

// The invited peer's reply, the first frame it sends.
struct PeerAnswer {
    unsigned char version = peerProtocolVersion;
    bool accepted = false;
    // JoinProof::acceptance, the 32 bytes after the version of a version 2 accept; absent otherwise.
    std::optional<JoinProof::Digest> proof;
    std::string name;  // the invited peer's display name; empty in a decline

    // Absent when the payload is not an answer, a version 2 accept too short for its proof among them.
    static std::optional<PeerAnswer> parse(std::string_view payload);
    std::string payload() const;

    bool operator==(const PeerAnswer&) const = default;
};

}  // namespace tallyhive
