// Every byte a peer sends goes through the frame reader, the invitation handshake with its proofs of
// the join secret, and, once open, the split into documents and notices. The input is one peer's
// whole stream. Its first byte says how the stream is cut into reads (bits 0-5: pieces of 1 to 64
// bytes; bit 7: all of it at once) and whether the peer first says the right handshake frame (bit 6),
// so that the open channel is reached without a proof to forge. Each stream goes to a channel in
// both roles.

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "live/join_proof.h"
#include "live/peer_channel.h"
#include "live/peer_frame_reader.h"
#include "live/peer_invitation.h"
#include "live/peer_notice.h"

namespace {

using tallyhive::JoinProof::Digest;
using tallyhive::PeerChannel;

constexpr size_t limit = 1 << 16;
const std::string session = "6F1C2C1E-0D3B-4C55-9E7A-1B2C3D4E5F60";

// The figures of the protocol page: the secret 00 01 … 0F and a certificate whose DER bytes are
// "certificate", so that the seeds can carry proofs made elsewhere.
tallyhive::JoinSecret counting() {
    tallyhive::JoinSecret secret;
    for (size_t i = 0; i < secret.bytes.size(); ++i) secret.bytes[i] = static_cast<unsigned char>(i);
    return secret;
}
const tallyhive::JoinSecret secret = counting();
const Digest certificate = tallyhive::JoinProof::certificateDigest("certificate");
const Digest invitationProof = tallyhive::JoinProof::invitation(secret, session, certificate);
const Digest acceptanceProof = tallyhive::JoinProof::acceptance(secret, session, certificate);

void check(bool ok) {
    if (!ok) std::abort();
}

// The first frame of `stream`, when it has one whole.
std::optional<std::string> firstFrame(std::string_view stream) {
    tallyhive::PeerFrameReader reader(tallyhive::peerHandshakeLimit);
    reader.feed(stream);
    if (!reader.hasFrame()) return std::nullopt;
    return reader.takeFrame();
}

// The handshake frame a peer holding the secret opens with, towards a channel of `role`.
std::string rightOpening(PeerChannel::Role role) {
    if (role == PeerChannel::Role::inviter)
        return tallyhive::peerFrame(
            tallyhive::PeerAnswer{.accepted = true, .proof = acceptanceProof, .name = "PEER#0001"}.payload());
    return tallyhive::peerFrame(
        tallyhive::PeerInvitation{.name = "PEER#0001", .context = session, .proof = invitationProof}.payload());
}

void drive(PeerChannel::Role role, std::string_view rest, size_t piece, bool opened) {
    PeerChannel channel(role, session, secret, "FUZZ#0000", limit);
    check(channel.takeOutput().empty());  // nothing before TLS
    channel.secure(certificate);
    std::string output = channel.takeOutput();
    check((role == PeerChannel::Role::inviter) == !output.empty());
    if (!output.empty())
        check(output == tallyhive::peerFrame(tallyhive::PeerInvitation{.name = "FUZZ#0000", .context = session,
                                                                       .proof = invitationProof}
                                                 .payload()));
    const std::string whole = (opened ? rightOpening(role) : std::string()) + std::string(rest);
    std::string_view stream = whole;

    PeerChannel::Received received;
    PeerChannel::State before = channel.state();
    while (!stream.empty()) {
        channel.receive(stream.substr(0, piece), received);
        stream.remove_prefix(std::min(piece, stream.size()));
        PeerChannel::State now = channel.state();
        // Declined and broken are for good; an open channel never goes back to the handshake.
        if (before == PeerChannel::State::declined || before == PeerChannel::State::broken) check(now == before);
        if (before == PeerChannel::State::open) check(now == PeerChannel::State::open || now == PeerChannel::State::broken);
        if (now == PeerChannel::State::open && before != PeerChannel::State::open) {
            // Open only on the secret, proved for this certificate by the peer's first frame.
            std::optional<std::string> first = firstFrame(whole);
            check(first.has_value());
            if (role == PeerChannel::Role::invitee) {
                auto invitation = tallyhive::PeerInvitation::parse(*first);
                check(invitation && invitation->version == 2 && invitation->context == session &&
                      invitation->proof == invitationProof);
            } else {
                auto answer = tallyhive::PeerAnswer::parse(*first);
                check(answer && answer->accepted && answer->proof == acceptanceProof);
            }
        }
        before = now;
        if (!received.empty()) check(now == PeerChannel::State::open || now == PeerChannel::State::broken);
        for (const std::string& document : received.documents) {
            check(document.size() <= limit);
            check(!tallyhive::PeerNotice::marks(document));  // a notice never passes for a document
        }
        for (const tallyhive::PeerNotice& notice : received.notices)
            check(tallyhive::PeerNotice::parse(notice.payload()) == notice);
        received.clear();
        // Whatever the channel answers is one whole, well-formed answer frame, and an accept
        // carries the proof.
        std::string answer = channel.takeOutput();
        if (!answer.empty()) {
            check(role == PeerChannel::Role::invitee);
            tallyhive::PeerFrameReader reader;
            check(reader.feed(answer) == answer.size() && reader.hasFrame());
            std::optional<tallyhive::PeerAnswer> parsed = tallyhive::PeerAnswer::parse(reader.takeFrame());
            check(parsed.has_value() && parsed->version == 2);
            if (parsed->accepted) check(parsed->proof == acceptanceProof && parsed->name == "FUZZ#0000");
            check(parsed->accepted == (now == PeerChannel::State::open || now == PeerChannel::State::broken));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t piece = 1 + (data[0] & 0x3F);
    if (data[0] & 0x80) piece = size;  // and often the whole stream in one read
    const bool opened = (data[0] & 0x40) != 0;
    std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    drive(PeerChannel::Role::inviter, stream, piece, opened);
    drive(PeerChannel::Role::invitee, stream, piece, opened);

    // Cut anywhere, the frames read back to the bytes they came from.
    tallyhive::PeerFrameReader reader(limit);
    std::string rebuilt;
    std::string_view rest = stream;
    size_t consumed = 0;
    while (!rest.empty() && !reader.failed()) {
        size_t taken = reader.feed(rest.substr(0, piece));
        rest.remove_prefix(taken);
        consumed += taken;
        if (reader.hasFrame()) rebuilt += tallyhive::peerFrame(reader.takeFrame());
        if (taken == 0 && !reader.failed()) std::abort();  // a reader that takes nothing would spin
    }
    check(std::string_view(rebuilt) == stream.substr(0, rebuilt.size()));
    check(rebuilt.size() <= consumed);
    return 0;
}
