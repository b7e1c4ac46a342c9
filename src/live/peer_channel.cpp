#include "live/peer_channel.h"

#include <algorithm>
#include <utility>

#include "live/peer_invitation.h"
#include "live/session_naming.h"

namespace tallyhive {

PeerChannel::PeerChannel(Role role, std::string context, std::string name, size_t frameLimit)
    : role_(role),
      context_(std::move(context)),
      name_(std::move(name)),
      frameLimit_(frameLimit),
      reader_(std::min(frameLimit, peerHandshakeLimit)) {
    if (role_ == Role::inviter) output_ = peerFrame(PeerInvitation{.name = name_, .context = context_}.payload());
}

void PeerChannel::receive(std::string_view bytes, std::vector<std::string>& documents) {
    while (!bytes.empty() && (state_ == State::handshake || state_ == State::open)) {
        bytes.remove_prefix(reader_.feed(bytes));
        if (reader_.failed()) {
            state_ = State::broken;
            return;
        }
        if (!reader_.hasFrame()) continue;
        std::string payload = reader_.takeFrame();
        if (state_ == State::open)
            documents.push_back(std::move(payload));
        else
            handshakeFrame(payload);
    }
}

void PeerChannel::handshakeFrame(const std::string& payload) {
    if (role_ == Role::invitee) {
        std::optional<PeerInvitation> invitation = PeerInvitation::parse(payload);
        if (!invitation) {
            state_ = State::broken;
            return;
        }
        bool accept = invitation->version == peerProtocolVersion && namesSession(invitation->context, context_);
        output_ += peerFrame(PeerAnswer{.accepted = accept, .name = accept ? name_ : std::string()}.payload());
        if (!accept) {
            state_ = State::declined;
            return;
        }
        peerName_ = std::move(invitation->name);
    } else {
        std::optional<PeerAnswer> answer = PeerAnswer::parse(payload);
        if (!answer) {
            state_ = State::broken;
            return;
        }
        if (!answer->accepted) {
            state_ = State::declined;
            return;
        }
        peerName_ = std::move(answer->name);
    }
    state_ = State::open;
    reader_.setLimit(frameLimit_);
}

std::string PeerChannel::takeOutput() {
    std::string output;
    output.swap(output_);
    return output;
}

}  // namespace tallyhive
