/*
 * Converts the handshake messages to and from bytes: a type letter, a version byte, then the
 * fields. Only the invitation carries a name length, because its context follows the name; in an
 * accept the name runs to the end. parse() keeps whatever version it finds, so judging it is left
 * to the caller.
 */
#include "live/peer_invitation.h"

#include <algorithm>

namespace tallyhive {
namespace {

constexpr char invitationType = 'I';
constexpr char acceptType = 'A';
constexpr char declineType = 'D';

}  // namespace

std::optional<PeerInvitation> PeerInvitation::parse(std::string_view payload) {
    if (payload.size() < 4 || payload[0] != invitationType) return std::nullopt;
    PeerInvitation invitation;
    invitation.version = static_cast<unsigned char>(payload[1]);
    // Without the unsigned casts a byte of 0x80 or more could turn negative; 01 2C gives 300.
    size_t nameSize = size_t{static_cast<unsigned char>(payload[2])} << 8 | static_cast<unsigned char>(payload[3]);
    // The size is at least 4 here, so the subtraction cannot wrap. A name that fills the rest
    // leaves the context empty.
    if (nameSize > payload.size() - 4) return std::nullopt;
    invitation.name = payload.substr(4, nameSize);
    invitation.context = payload.substr(4 + nameSize);
    return invitation;
}

std::string PeerInvitation::payload() const {
    size_t nameSize = std::min<size_t>(name.size(), 0xFFFF);
    std::string bytes;
    bytes.reserve(4 + nameSize + context.size());
    bytes += invitationType;
    bytes += static_cast<char>(version);
    bytes += static_cast<char>(nameSize >> 8);
    bytes += static_cast<char>(nameSize & 0xFF);
    bytes.append(name, 0, nameSize);
    bytes += context;
    return bytes;
}

std::optional<PeerAnswer> PeerAnswer::parse(std::string_view payload) {
    if (payload.size() < 2) return std::nullopt;
    PeerAnswer answer;
    answer.version = static_cast<unsigned char>(payload[1]);
    if (payload[0] == acceptType) {
        answer.accepted = true;
        answer.name = payload.substr(2);
    } else if (payload[0] == declineType) {
        if (payload.size() != 2) return std::nullopt;
    } else {
        return std::nullopt;
    }
    return answer;
}

std::string PeerAnswer::payload() const {
    std::string bytes;
    bytes += accepted ? acceptType : declineType;
    bytes += static_cast<char>(version);
    // A decline must stay at exactly two bytes, or parse() refuses it.
    if (accepted) bytes += name;
    return bytes;
}

}  // namespace tallyhive
