/*
 * Builds every proof from one keyed hash: mac() takes a label and the values the proof covers, so
 * two kinds of proof over the same values still differ. The invitation and acceptance stay raw
 * digests, while the discovery tag and the page hello become text. Nothing is stored, so a checker
 * recomputes the proof from the same inputs and compares the two with same().
 */
#include "live/join_proof.h"

#include <openssl/crypto.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <initializer_list>

#include "session/base64_url.h"

namespace tallyhive::JoinProof {
namespace {

constexpr std::string_view invitationLabel = "tallyhive invitation";
constexpr std::string_view acceptanceLabel = "tallyhive acceptance";
constexpr std::string_view discoveryLabel = "tallyhive discovery";
constexpr std::string_view pageHelloLabel = "tallyhive page hello";

// The view points into `digest` and copies nothing, so the digest must outlive each use of it.
std::string_view bytesOf(const Digest& digest) {
    return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

Digest mac(const JoinSecret& secret, std::initializer_list<std::string_view> parts) {
    std::string message;
    bool first = true;
    for (std::string_view part : parts) {
        // The zero byte marks where a part ends: without it "ab", "c" and "a", "bc" would both be
        // hashed as "abc".
        if (!first) message += '\0';
        message += part;
        first = false;
    }
    Digest out{};
    unsigned int size = 0;
    HMAC(EVP_sha256(), secret.bytes.data(), static_cast<int>(secret.bytes.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), out.data(), &size);
    return out;
}

}  // namespace

Digest certificateDigest(std::string_view der) {
    Digest out{};
    SHA256(reinterpret_cast<const unsigned char*>(der.data()), der.size(), out.data());
    return out;
}

Digest invitation(const JoinSecret& secret, std::string_view sessionID, const Digest& inviteeCertificate) {
    return mac(secret, {invitationLabel, sessionID, bytesOf(inviteeCertificate)});
}

Digest acceptance(const JoinSecret& secret, std::string_view sessionID, const Digest& inviteeCertificate) {
    return mac(secret, {acceptanceLabel, sessionID, bytesOf(inviteeCertificate)});
}

std::string discoveryTag(const JoinSecret& secret, std::string_view sessionID) {
    const Digest digest = mac(secret, {discoveryLabel, sessionID});
    return base64UrlEncode(bytesOf(digest).substr(0, 16));
}

std::string pageHello(const JoinSecret& secret, std::string_view challenge, std::string_view sessionID,
                      std::string_view device) {
    return base64UrlEncode(bytesOf(mac(secret, {pageHelloLabel, challenge, sessionID, device})));
}

bool same(std::string_view a, std::string_view b) {
    // Sizes come first because CRYPTO_memcmp reads a.size() bytes from both sides and would run
    // past the end of a shorter `b`.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tallyhive::JoinProof
