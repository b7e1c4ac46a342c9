#include "session/join_secret.h"

#include <algorithm>
#include <span>

#include "os/random_bytes.h"
#include "session/base64_url.h"

namespace tallyhive {

JoinSecret JoinSecret::make() {
    JoinSecret secret;
    fillRandom(std::as_writable_bytes(std::span(secret.bytes)));
    return secret;
}

std::optional<JoinSecret> JoinSecret::read(std::string_view text) {
    // The decoder also takes the standard alphabet and padding; a secret is only ever written one way.
    const bool urlSafe = std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
    if (text.size() != textSize || !urlSafe) return std::nullopt;
    const std::optional<std::string> decoded = base64UrlDecode(text);
    if (!decoded || decoded->size() != size) return std::nullopt;
    JoinSecret secret;
    std::copy(decoded->begin(), decoded->end(), reinterpret_cast<char*>(secret.bytes.data()));
    // 22 characters carry 132 bits: the last one must not hide 4 more, or two texts would read as one.
    if (secret.text() != text) return std::nullopt;
    return secret;
}

std::string JoinSecret::text() const { return base64UrlEncode(view()); }

}  // namespace tallyhive
