/*
 * Runs the handshake and then sorts incoming frames, as a state machine driven by its caller.
 * secure() fixes the certificate digest and, for the inviter, queues the invitation; receive()
 * cuts bytes into frames and passes them to handshakeFrame() until the state is open. Replies
 * gather in `output_`, so the caller has to call takeOutput() after secure() and after receive().
 * Declined and broken are final: no path leads out of them.
 */
#include "live/peer_channel.h"

#include <algorithm>
#include <utility>

#include "live/peer_invitation.h"
#include "live/session_naming.h"

namespace tallyhive {

PeerChannel::PeerChannel(Role role, std::string sessionID, const JoinSecret& secret, std::string name,
                         size_t frameLimit)
    : role_(role),
      sessionID_(std::move(sessionID)),
      secret_(secret),
      name_(std::move(name)),
      frameLimit_(frameLimit),
      reader_(std::min(frameLimit, peerHandshakeLimit)) {}

// Only the first call during the handshake counts, so the digest cannot change between the proof
// sent and the proof checked.
void PeerChannel::secure(const JoinProof::Digest& inviteeCertificate) {
    if (certificate_ || state_ != State::handshake) return;
    certificate_ = inviteeCertificate;
    if (role_ == Role::inviter)
        output_ = peerFrame(PeerInvitation{.name = name_,
                                           .context = sessionID_,
                                           .proof = JoinProof::invitation(secret_, sessionID_, *certificate_)}
                                .payload());
}

void PeerChannel::receive(std::string_view bytes, Received& received) {
    if (!bytes.empty() && !certificate_ && state_ == State::handshake) {
        // Nothing of the protocol comes before TLS: whoever sends it is not a peer.
        state_ = State::broken;
        return;
    }
    while (!bytes.empty() && (state_ == State::handshake || state_ == State::open)) {
        bytes.remove_prefix(reader_.feed(bytes));
        if (reader_.failed()) {
            state_ = State::broken;
            return;
        }
        // The chunk ended inside a frame or the reader needs another pass; what it has taken so
        // far stays in the reader for the next bytes.
        if (!reader_.hasFrame()) continue;
        std::string payload = reader_.takeFrame();
        // The state is looked at anew for each frame: when one chunk holds the invitation and a
        // document, the first opens the channel and the second is already delivered as a document.
        if (state_ != State::open) {
            handshakeFrame(payload);
        } else if (PeerNotice::marks(payload)) {
            if (std::optional<PeerNotice> notice = PeerNotice::parse(payload))
                received.notices.push_back(std::move(*notice));
        } else {
            received.documents.push_back(std::move(payload));
        }
    }
}

// Relies on `certificate_` being set, which receive() ensures by breaking the channel on any bytes
// that come before secure().
void PeerChannel::handshakeFrame(const std::string& payload) {
    if (role_ == Role::invitee) {
        std::optional<PeerInvitation> invitation = PeerInvitation::parse(payload);
        if (!invitation) {
            state_ = State::broken;
            return;
        }
        // The same answer for an old peer, another session and a wrong proof: a stranger learns
        // nothing of which it was.
        const bool accept = invitation->version == peerProtocolVersion && invitation->proof &&
                            namesSession(invitation->context, sessionID_) &&
                            JoinProof::same(*invitation->proof, JoinProof::invitation(secret_, sessionID_, *certificate_));
        if (!accept) {
            // The refusal is still waiting in `output_` once the state is declined, so it must be
            // taken and written before the connection closes.
            output_ += peerFrame(PeerAnswer{.accepted = false, .proof = std::nullopt, .name = {}}.payload());
            state_ = State::declined;
            return;
        }
        output_ += peerFrame(
            PeerAnswer{.accepted = true, .proof = JoinProof::acceptance(secret_, sessionID_, *certificate_), .name = name_}
                .payload());
        peerName_ = std::move(invitation->name);
    } else {
        std::optional<PeerAnswer> answer = PeerAnswer::parse(payload);
        if (!answer) {
            state_ = State::broken;
            return;
        }
        // Tested before version and proof, since a refusal carries no proof and would otherwise
        // count as broken instead of declined.
        if (!answer->accepted) {
            state_ = State::declined;
            return;
        }
        // Whoever cannot prove the secret back is a stranger announcing the session's tag: it is
        // sent nothing, least of all our document.
        if (answer->version != peerProtocolVersion || !answer->proof ||
            !JoinProof::same(*answer->proof, JoinProof::acceptance(secret_, sessionID_, *certificate_))) {
            state_ = State::broken;
            return;
        }
        peerName_ = std::move(answer->name);
    }
    state_ = State::open;
    // Until here the reader held frames to the smaller handshake limit; documents may need the
    // full one, and the next pass of the loop in receive() already reads with it.
    reader_.setLimit(frameLimit_);
}

std::string PeerChannel::takeOutput() {
    std::string output;
    output.swap(output_);
    return output;
}

}  // namespace tallyhive
