#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "live/peer_frame_reader.h"

namespace tallyhive {

// One connection of the peer link as bytes: the invitation handshake, then whole session documents,
// each in a frame. It knows nothing of sockets or TLS: the caller feeds it what arrived and writes out
// what it asks to send. No Qt; one thread at a time.
class PeerChannel {
public:
    enum class Role {
        inviter,  // our display name is the smaller one: we send the invitation
        invitee,  // we wait for an invitation and answer it
    };
    enum class State {
        handshake,  // waiting for the invitation, or for its answer
        open,       // documents flow both ways
        declined,   // the invitation was declined, by us or by the peer
        broken,     // the peer broke the protocol: a frame beyond the limit, or no handshake message
    };

    // `context` is what an invitation carries (inviter) or must carry (invitee): the UTF-8 bytes of
    // the session id text. `name` is our display name.
    PeerChannel(Role role, std::string context, std::string name, size_t frameLimit = peerFrameLimit);

    // Feeds bytes from the peer. Complete document payloads are appended to `documents`, undecoded.
    // Once the channel is declined or broken, bytes are ignored.
    void receive(std::string_view bytes, std::vector<std::string>& documents);
    // The handshake bytes to send now (the inviter's invitation is ready at once), emptied by taking.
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
    std::string context_;
    std::string name_;
    size_t frameLimit_;
    State state_ = State::handshake;
    PeerFrameReader reader_;
    std::string output_;
    std::string peerName_;
};

}  // namespace tallyhive
