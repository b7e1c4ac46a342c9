#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "live/join_proof.h"
#include "live/peer_frame_reader.h"
#include "live/peer_notice.h"
#include "session/join_secret.h"

namespace tallyhive {

// One connection of the peer link as bytes: the invitation handshake, in which each side proves it
// holds the session's join secret, then whole session documents and notices, each in a frame. It
// knows nothing of sockets or TLS: the caller feeds it what arrived and writes out what it asks to
// send. No Qt; one thread at a time.
class PeerChannel {
public:
    enum class Role {
        inviter,  // our display name is the smaller one: we send the invitation
        invitee,  // we wait for an invitation and answer it
    };
    enum class State {
        handshake,  // waiting for TLS, for the invitation, or for its answer
        open,       // documents flow both ways
        declined,   // the invitation was declined, by us or by the peer
        broken,     // the peer broke the protocol: a frame beyond the limit, no handshake message, a
                    // proof that is wrong, or bytes before TLS was up
    };

    // What an open channel has received, in the order it came within each kind.
    struct Received {
        std::vector<std::string> documents;  // payloads, undecoded
        std::vector<PeerNotice> notices;
        bool empty() const { return documents.empty() && notices.empty(); }
        void clear() {
            documents.clear();
            notices.clear();
        }
    };

    // `sessionID` is the session id text an invitation carries (inviter) or must carry (invitee),
    // `secret` the session's join secret, `name` our display name.
    PeerChannel(Role role, std::string sessionID, const JoinSecret& secret, std::string name,
                size_t frameLimit = peerFrameLimit);

    // TLS is up. `inviteeCertificate` is the digest of the certificate the invited peer presents on
    // this very connection: for the inviter the one it was shown, for the invitee its own. Both
    // proofs cover it, so that a proof made for one connection is worth nothing on another. The
    // inviter's invitation is ready to take from now on.
    void secure(const JoinProof::Digest& inviteeCertificate);
    bool isSecure() const { return certificate_.has_value(); }

    // Feeds bytes from the peer. Once open, complete frames go to `received`: a notice there, any
    // other payload as a document (a notice that does not read is dropped). Bytes before secure(),
    // like bytes that break the protocol, break the channel; once declined or broken, bytes are
    // ignored.
    void receive(std::string_view bytes, Received& received);
    // The handshake bytes to send now, emptied by taking.
    std::string takeOutput();

    State state() const { return state_; }
    Role role() const { return role_; }
    // The peer's display name, once open.
    const std::string& peerName() const { return peerName_; }
    // Part of a frame has arrived and the rest has not: the peer owes us bytes.
    bool midFrame() const { return reader_.midFrame(); }

private:
    void handshakeFrame(const std::string& payload);

    Role role_;
    std::string sessionID_;
    JoinSecret secret_;
    std::string name_;
    size_t frameLimit_;
    std::optional<JoinProof::Digest> certificate_;
    State state_ = State::handshake;
    PeerFrameReader reader_;
    std::string output_;
    std::string peerName_;
};

}  // namespace tallyhive
