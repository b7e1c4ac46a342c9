#pragma once

#include <array>
#include <string>
#include <string_view>

#include "session/join_secret.h"

namespace tallyhive {

// What a device shows to prove it holds a session's join secret without the secret ever travelling:
// HMAC-SHA256 keyed with the secret's 16 bytes, over a label and what the proof is for, the parts
// joined by a zero byte (docs/peer-protocol.md and docs/phone-page.md give them). Each kind of proof
// has a label of its own, so that none can be passed off as another. No Qt; any thread.
namespace JoinProof {

using Digest = std::array<unsigned char, 32>;

// SHA-256 of a certificate's DER bytes.
Digest certificateDigest(std::string_view der);

// The peer link's invitation and its accepting answer, over the session id text and the digest of
// the certificate the invited peer presented on this very TLS connection: someone who stands between
// two peers presents a certificate of their own, so a proof passed through them is refused.
Digest invitation(const JoinSecret& secret, std::string_view sessionID, const Digest& inviteeCertificate);
Digest acceptance(const JoinSecret& secret, std::string_view sessionID, const Digest& inviteeCertificate);

// What a peer announces in its TXT record instead of the session id: the first 16 bytes of the
// proof over the session id, as 22 characters of URL-safe Base64. Peers of the session recognise
// each other by it; to anyone else it says nothing.
std::string discoveryTag(const JoinSecret& secret, std::string_view sessionID);

// The phone page's hello, over the desk's challenge (the text it sent), the session id and the
// phone's device id, as 43 characters of URL-safe Base64.
std::string pageHello(const JoinSecret& secret, std::string_view challenge, std::string_view sessionID,
                      std::string_view device);

// Equal byte strings, compared in a time that does not tell where they differ.
bool same(std::string_view a, std::string_view b);
inline bool same(const Digest& a, const Digest& b) {
    return same(std::string_view(reinterpret_cast<const char*>(a.data()), a.size()),
                std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

}  // namespace JoinProof
}  // namespace tallyhive
