/*
 * Converts the two handshake messages between structs and frame payloads. Both begin with a type
 * byte and a version byte, and `parse` and `payload` must agree on the field order after them.
 * Parsing walks a cursor over the caller's bytes and copies what it keeps into the result.
 * Messages of another version still parse, without a proof, so the caller can see which version
 * the peer speaks.
 */
#include "live/peer_invitation.h"

#include <algorithm>
#include <span>
#include <tuple>

#include "bytes/byte_cursor.h"

namespace tallyhive {
namespace {

constexpr char invitationType = 'I';
constexpr char acceptType = 'A';
constexpr char declineType = 'D';
constexpr size_t proofSize = std::tuple_size_v<JoinProof::Digest>;

// Borrows the payload: the cursor, and the views read from it, are valid only while those bytes
// live.
ByteCursor cursorOver(std::string_view payload) {
    return ByteCursor(std::span(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
}

bool readDigest(ByteCursor& cursor, JoinProof::Digest& out) {
    std::span<const uint8_t> bytes;
    if (!cursor.readBytes(proofSize, bytes)) return false;
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return true;
}

std::string_view restOf(const ByteCursor& cursor) {
    const std::span<const uint8_t> rest = cursor.rest();
    return {reinterpret_cast<const char*>(rest.data()), rest.size()};
}

void appendDigest(std::string& bytes, const std::optional<JoinProof::Digest>& digest) {
    if (digest) bytes.append(reinterpret_cast<const char*>(digest->data()), digest->size());
}

}  // namespace

std::optional<PeerInvitation> PeerInvitation::parse(std::string_view payload) {
    ByteCursor cursor = cursorOver(payload);
    uint8_t type = 0, version = 0;
    uint16_t nameSize = 0;
    std::string_view name;
    // The order matters: each read moves the cursor, and the name's length must be known before
    // its text is read.
    if (!cursor.readU8(type) || type != invitationType || !cursor.readU8(version) || !cursor.readBe16(nameSize) ||
        !cursor.readText(nameSize, name))
        return std::nullopt;
    PeerInvitation invitation;
    invitation.version = version;
    invitation.name = std::string(name);
    std::string_view context = restOf(cursor);
    // The context has no length field, so the proof is cut from the end: 68 bytes left give 36 of
    // context and 32 of proof, while 31 are all context.
    if (version == peerProtocolVersion && context.size() >= proofSize) {
        const size_t contextSize = context.size() - proofSize;
        ByteCursor proof = cursorOver(context.substr(contextSize));
        invitation.proof.emplace();
        readDigest(proof, *invitation.proof);
        context = context.substr(0, contextSize);
    }
    invitation.context = std::string(context);
    return invitation;
}

std::string PeerInvitation::payload() const {
    // Keeps the two length bytes in step with the name bytes written; 300 goes out as 0x01 0x2C.
    size_t nameSize = std::min<size_t>(name.size(), 0xFFFF);
    std::string bytes;
    bytes.reserve(4 + nameSize + context.size() + (proof ? proof->size() : 0));
    bytes += invitationType;
    bytes += static_cast<char>(version);
    bytes += static_cast<char>(nameSize >> 8);
    bytes += static_cast<char>(nameSize & 0xFF);
    bytes.append(name, 0, nameSize);
    bytes += context;
    appendDigest(bytes, proof);
    return bytes;
}

std::optional<PeerAnswer> PeerAnswer::parse(std::string_view payload) {
    ByteCursor cursor = cursorOver(payload);
    uint8_t type = 0, version = 0;
    if (!cursor.readU8(type) || !cursor.readU8(version)) return std::nullopt;
    PeerAnswer answer;
    answer.version = version;
    if (type == acceptType) {
        answer.accepted = true;
        if (version == peerProtocolVersion) {
            answer.proof.emplace();
            // The proof precedes the name, which has no length and takes whatever remains.
            if (!readDigest(cursor, *answer.proof)) return std::nullopt;
        }
        answer.name = std::string(restOf(cursor));
    } else if (type == declineType) {
        // A decline is exactly two bytes.
        if (!cursor.empty()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    return answer;
}

std::string PeerAnswer::payload() const {
    std::string bytes;
    bytes += accepted ? acceptType : declineType;
    bytes += static_cast<char>(version);
    // A name or proof set on a decline is left out, as `parse` would refuse the extra bytes.
    if (accepted) {
        appendDigest(bytes, proof);
        bytes += name;
    }
    return bytes;
}

}  // namespace tallyhive
