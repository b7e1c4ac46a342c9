#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tallyhive {

// What only the join link of a live session carries, so that knowing the session id (which the
// network sees) is not enough to join it: 16 random bytes, written as 22 characters of URL-safe
// Base64. The devices prove they hold it without sending it (live/join_proof.h).
struct JoinSecret {
    static constexpr size_t size = 16;
    static constexpr size_t textSize = 22;

    std::array<unsigned char, size> bytes{};

    // A new one from the kernel's random source.
    static JoinSecret make();
    // Exactly 22 characters of the URL-safe alphabet that decode to 16 bytes; absent otherwise.
    static std::optional<JoinSecret> read(std::string_view text);
    std::string text() const;
    std::string_view view() const { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

    bool operator==(const JoinSecret&) const = default;
};

}  // namespace tallyhive

template <>
struct std::hash<tallyhive::JoinSecret> {
    size_t operator()(const tallyhive::JoinSecret& secret) const noexcept {
        return std::hash<std::string_view>{}(secret.view());
    }
};
